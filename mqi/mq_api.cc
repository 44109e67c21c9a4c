// The MQ calls of a library loaded at run time or of the built-in queue
// manager, as function pointers behind the calls' interface, and the
// default structures.
#include "mqi/mq_api.h"

#include <cstring>

#include "platform/dynamic_library.h"

namespace cap::mqi {
namespace {

// Stores the looked-up symbol in `slot` and keeps only the first missing name in `missing`, so the
// error names the earliest missing call in the order loadMqApi asks.
template <typename Fn>
bool lookUp(const platform::DynamicLibrary& library, const char* name, Fn*& slot, std::string& missing) {
  slot = reinterpret_cast<Fn*>(library.symbol(name));
  if (!slot && missing.empty()) missing = name;
  return slot != nullptr;
}

// Copies exactly four bytes, with no terminator, into the structure's identifier field.
void setId(MQCHAR* field, const char* id) { std::memcpy(field, id, 4); }

}  // namespace

// These methods pass each call unchanged to the function pointers held in f_.
void MqFunctionsApi::conn(MQCHAR* queueManager, MQHCONN* hconn, MQLONG* cc, MQLONG* reason) {
  f_.conn(queueManager, hconn, cc, reason);
}

void MqFunctionsApi::open(MQHCONN hconn, MQOD* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* reason) {
  f_.open(hconn, od, options, hobj, cc, reason);
}

void MqFunctionsApi::get(MQHCONN hconn, MQHOBJ hobj, void* md, MQGMO* gmo, MQLONG bufferLength, void* buffer,
                         MQLONG* dataLength, MQLONG* cc, MQLONG* reason) {
  f_.get(hconn, hobj, md, gmo, bufferLength, buffer, dataLength, cc, reason);
}

void MqFunctionsApi::put(MQHCONN hconn, MQHOBJ hobj, void* md, MQPMO* pmo, MQLONG bufferLength, const void* buffer,
                         MQLONG* cc, MQLONG* reason) {
  // MQPUT takes the message as input only, though its C signature does not
  // say so.
  f_.put(hconn, hobj, md, pmo, bufferLength, const_cast<void*>(buffer), cc, reason);
}

void MqFunctionsApi::cmit(MQHCONN hconn, MQLONG* cc, MQLONG* reason) { f_.cmit(hconn, cc, reason); }

void MqFunctionsApi::back(MQHCONN hconn, MQLONG* cc, MQLONG* reason) { f_.back(hconn, cc, reason); }

void MqFunctionsApi::close(MQHCONN hconn, MQHOBJ* hobj, MQLONG options, MQLONG* cc, MQLONG* reason) {
  f_.close(hconn, hobj, options, cc, reason);
}

void MqFunctionsApi::disc(MQHCONN* hconn, MQLONG* cc, MQLONG* reason) { f_.disc(hconn, cc, reason); }

std::string MqFunctionsApi::hint(MQLONG reason, const std::string& queueManager, const std::string& queue) const {
  // hint is optional; when it is unset, the answer is empty.
  return f_.hint ? f_.hint(reason, queueManager, queue) : std::string();
}

MqApiLoad loadMqApi(const std::string& path) {
  MqApiLoad result;
  platform::DynamicLibrary library;
  std::string error;
  if (!library.open(path, error)) {
    result.error = "Unable to load MQ library " + path + ": " + error;
    return result;
  }
  MqFunctions api;
  std::string missing;
  // All eight calls are looked up even after one is missing; the error names the first missing
  // call in this order.
  lookUp(library, "MQCONN", api.conn, missing);
  lookUp(library, "MQOPEN", api.open, missing);
  lookUp(library, "MQGET", api.get, missing);
  lookUp(library, "MQCMIT", api.cmit, missing);
  lookUp(library, "MQBACK", api.back, missing);
  lookUp(library, "MQCLOSE", api.close, missing);
  lookUp(library, "MQDISC", api.disc, missing);
  lookUp(library, "MQPUT", api.put, missing);
  if (!missing.empty()) {
    result.error = "MQ library " + path + " has no call " + missing;
    return result;
  }
  // The library is kept loaded only once every call has been found, since the pointers in
  // result.api come from it.
  library.keepLoaded();
  result.api = api;
  return result;
}

MQOD defaultOd() {
  MQOD od;
  std::memset(&od, 0, sizeof od);
  setId(od.StrucId, MQOD_STRUC_ID);
  od.Version = MQOD_VERSION_1;
  od.ObjectType = MQOT_Q;
  // Five bytes of the dynamic queue name; the rest of the field stays zero from the memset.
  std::memcpy(od.DynamicQName, "AMQ.*", 5);
  return od;
}

MQMD defaultMd() {
  MQMD md;
  std::memset(&md, 0, sizeof md);
  setId(md.StrucId, MQMD_STRUC_ID);
  md.Version = MQMD_VERSION_1;
  md.MsgType = MQMT_DATAGRAM;
  md.Expiry = MQEI_UNLIMITED;
  md.Encoding = MQENC_NATIVE;
  // The format is padded with blanks across its whole width, not with zeros.
  std::memset(md.Format, ' ', sizeof md.Format);
  md.Priority = MQPRI_PRIORITY_AS_Q_DEF;
  md.Persistence = MQPER_PERSISTENCE_AS_Q_DEF;
  md.MsgSeqNumber = 1;
  md.OriginalLength = MQOL_UNDEFINED;
  return md;
}

MQGMO defaultGmo() {
  MQGMO gmo;
  std::memset(&gmo, 0, sizeof gmo);
  setId(gmo.StrucId, MQGMO_STRUC_ID);
  gmo.Version = MQGMO_VERSION_1;
  // Gets select messages by message id and correlation id.
  gmo.MatchOptions = MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID;
  gmo.GroupStatus = ' ';
  gmo.SegmentStatus = ' ';
  gmo.Segmentation = ' ';
  gmo.Reserved1 = ' ';
  return gmo;
}

MQPMO defaultPmo() {
  MQPMO pmo;
  std::memset(&pmo, 0, sizeof pmo);
  setId(pmo.StrucId, MQPMO_STRUC_ID);
  pmo.Version = MQPMO_VERSION_1;
  pmo.Timeout = -1;
  return pmo;
}

MQCNO defaultCno() {
  MQCNO cno;
  std::memset(&cno, 0, sizeof cno);
  setId(cno.StrucId, MQCNO_STRUC_ID);
  cno.Version = MQCNO_VERSION_1;
  return cno;
}

// Zero-fills the whole field, then copies at most `width` bytes. A shorter name ends in zeros; a
// name of exactly `width` bytes fills the field with no terminator; a longer one is cut at
// `width`.
void setName(MQCHAR* field, std::size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

}  // namespace cap::mqi
