// Fuzz harness: any bytes as a message file of the local queue manager,
// browsed and got with a small buffer, got under syncpoint, backed out and got
// again. Whatever the bytes say, the data length is the file's length less
// a descriptor that is wholly there, the body and the descriptor come back
// byte for byte (BackoutCount raised by one), and the queue is empty
// afterwards.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "localqm/local_qm.h"
#include "mqi/mq_api.h"

namespace {

// The queue F of QM1 under a temporary root, opened once, removed when
// the run ends.
struct Queue {
  Queue() {
    char made[] = "/tmp/localqm-fuzz.XXXXXX";
    if (!mkdtemp(made)) abort();
    root = made;
    setenv("SIPHON_QM_ROOT", made, 1);
    dir = root + "/QM1/F";
    std::filesystem::create_directories(dir);
    MQLONG cc, rc;
    char name[48] = {};
    cap::localqm::conn(name, &h, &cc, &rc);
    MQOD od = cap::mqi::defaultOd();
    cap::mqi::setName(od.ObjectName, 48, "F");
    cap::localqm::open(h, &od, MQOO_INPUT_AS_Q_DEF | MQOO_BROWSE, &o, &cc, &rc);
    if (cc != MQCC_OK) abort();
  }
  ~Queue() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  std::string root;
  std::string dir;
  MQHCONN h = MQHC_UNUSABLE_HCONN;
  MQHOBJ o = MQHO_UNUSABLE_HOBJ;
};

Queue& queue() {
  static Queue q;
  return q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Queue& q = queue();
  std::string path = q.dir + "/m";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) abort();
  bool descriptor = size >= MQMD_LENGTH_2 && data[0] == 'M' && data[1] == 'D';
  std::size_t bodyLength = descriptor ? size - MQMD_LENGTH_2 : size;

  std::vector<char> buffer(bodyLength + 1);
  MQLONG length = -1, cc, rc;
  MQMD md = cap::mqi::defaultMd();
  md.Version = MQMD_VERSION_2;
  MQGMO gmo = cap::mqi::defaultGmo();
  gmo.Options = MQGMO_BROWSE_FIRST;
  MQLONG small = bodyLength > 0 ? static_cast<MQLONG>(bodyLength / 2) : 0;
  cap::localqm::get(q.h, q.o, &md, &gmo, small, buffer.data(), &length, &cc, &rc);
  if (length != static_cast<MQLONG>(bodyLength)) abort();
  if (bodyLength > static_cast<std::size_t>(small) ? rc != MQRC_TRUNCATED_MSG_FAILED : rc != MQRC_NONE) abort();

  // A get with the small buffer leaves a message that does not fit.
  gmo.Options = MQGMO_NO_SYNCPOINT;
  cap::localqm::get(q.h, q.o, &md, &gmo, small, buffer.data(), &length, &cc, &rc);
  if (length != static_cast<MQLONG>(bodyLength)) abort();
  if (bodyLength > static_cast<std::size_t>(small) ? rc != MQRC_TRUNCATED_MSG_FAILED : rc != MQRC_NONE) abort();
  if (rc == MQRC_NONE) return 0;  // it fitted and is gone

  // Got under syncpoint and backed out: the message comes back with its
  // BackoutCount raised (a file without a descriptor is given one).
  auto getWhole = [&](MQLONG options) {
    gmo.Options = options;
    std::memset(md.MsgId, 0, sizeof md.MsgId);
    std::memset(md.CorrelId, 0, sizeof md.CorrelId);
    cap::localqm::get(q.h, q.o, &md, &gmo, static_cast<MQLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    if (cc != MQCC_OK || length != static_cast<MQLONG>(bodyLength)) abort();
    if (bodyLength && std::memcmp(buffer.data(), data + (size - bodyLength), bodyLength) != 0) abort();
  };
  getWhole(MQGMO_SYNCPOINT);
  cap::localqm::back(q.h, &cc, &rc);
  if (cc != MQCC_OK) abort();
  getWhole(MQGMO_NO_SYNCPOINT);
  std::uint32_t backouts = 0;
  if (descriptor) std::memcpy(&backouts, data + offsetof(MQMD, BackoutCount), 4);
  if (static_cast<std::uint32_t>(md.BackoutCount) != backouts + 1) abort();
  if (descriptor) {
    const auto* got = reinterpret_cast<const std::uint8_t*>(&md);
    std::size_t b = offsetof(MQMD, BackoutCount);
    if (std::memcmp(got + 8, data + 8, b - 8) != 0 ||
        std::memcmp(got + b + 4, data + b + 4, MQMD_LENGTH_2 - b - 4) != 0)
      abort();
  }
  if (access(path.c_str(), F_OK) == 0) abort();
  return 0;
}
