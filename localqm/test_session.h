// A connection to the local queue manager with its calls as small helpers,
// for the queue manager's tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "localqm/local_qm.h"
#include "mqi/mq_api.h"

namespace cap::localqm {

// The outcome of one get. The -1 defaults show fields the call did not set.
struct Got {
  MQLONG cc = -1, rc = -1, length = -1;
  std::string body;
  MQMD md{};
};

// A connection with the calls as small helpers.
struct Session {
  // Stays unusable if connecting fails, so the destructor skips disc.
  MQHCONN h = MQHC_UNUSABLE_HCONN;
  // The completion and reason codes of the session's last call.
  MQLONG cc = -1, rc = -1;

  explicit Session(const char* qm = "", MQLONG shareOptions = 0) {
    char name[48] = {};
    // The name is copied into a zeroed 48-byte field; a name of 48 bytes or more is cut to 48 with
    // no terminator.
    std::memcpy(name, qm, std::min(std::strlen(qm), sizeof name));
    // Zero share options connect with conn; any other value goes through connx with a default
    // MQCNO carrying those options.
    if (shareOptions) {
      MQCNO cno = mqi::defaultCno();
      cno.Options = shareOptions;
      connx(name, &cno, &h, &cc, &rc);
    } else {
      conn(name, &h, &cc, &rc);
    }
  }
  ~Session() {
    if (h != MQHC_UNUSABLE_HCONN) disc(&h, &cc, &rc);
  }
  MQHOBJ open(const std::string& queue, MQLONG options) {
    MQOD od = mqi::defaultOd();
    mqi::setName(od.ObjectName, 48, queue);
    MQHOBJ o = MQHO_UNUSABLE_HOBJ;
    localqm::open(h, &od, options, &o, &cc, &rc);
    return o;
  }
  void put(MQHOBJ o, const std::string& body, MQLONG pmoOptions = 0, MQMD* mdIn = nullptr) {
    // A caller's descriptor is passed through itself, so that it sees what put fills in. Otherwise
    // a local default is used.
    MQMD md = mdIn ? *mdIn : mqi::defaultMd();
    MQPMO pmo = mqi::defaultPmo();
    pmo.Options = pmoOptions;
    localqm::put(h, o, mdIn ? mdIn : &md, &pmo, static_cast<MQLONG>(body.size()), const_cast<char*>(body.data()), &cc,
                 &rc);
  }
  Got get(MQHOBJ o, MQLONG gmoOptions = 0, MQLONG wait = 0, MQLONG bufferLength = 1000, const MQMD* mdIn = nullptr,
          MQGMO* gmoIn = nullptr) {
    Got g;
    g.md = mdIn ? *mdIn : mqi::defaultMd();
    // Forced to version 2 even when the caller's descriptor is of another version.
    g.md.Version = MQMD_VERSION_2;
    MQGMO gmo = gmoIn ? *gmoIn : mqi::defaultGmo();
    gmo.Options = gmoOptions;
    gmo.WaitInterval = wait;
    std::string buffer(static_cast<std::size_t>(bufferLength), '\0');
    localqm::get(h, o, &g.md, &gmo, bufferLength, buffer.data(), &g.length, &g.cc, &g.rc);
    cc = g.cc;
    rc = g.rc;
    // Trims the 1000-byte default buffer to the message: a 5-byte message leaves 5 bytes. min
    // keeps a length reported above the buffer, as with a truncated message, to the buffer's size.
    if (g.length > 0) buffer.resize(std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(g.length)));
    // A failed get or an empty message gives an empty body.
    g.body = g.length > 0 ? buffer : std::string();
    // Copies the GMO back so that callers can read its output fields.
    if (gmoIn) *gmoIn = gmo;
    return g;
  }
  MQLONG depth(MQHOBJ o) {
    MQLONG selector = MQIA_CURRENT_Q_DEPTH, value = -1;
    inq(h, o, 1, &selector, 1, &value, 0, nullptr, &cc, &rc);
    // Returns -1 if the inquiry fails; cc and rc tell why.
    return value;
  }
};

}  // namespace cap::localqm
