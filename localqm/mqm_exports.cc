// libmqm_r.so: the local queue manager's calls under their MQ names, with
// the published signatures. Nothing else is exported.
#include "localqm/local_qm.h"

// extern "C" keeps each name unmangled, so callers link to it by its MQ name, and default
// visibility exports it whatever visibility the rest of the library is built with.
#define MQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace lq = cap::localqm;

// Each wrapper only forwards its arguments, unchanged and in order, to the cap::localqm function
// for the same call; completion and reason codes come back through the cc and rc pointers.
MQ_EXPORT void MQCONN(MQCHAR* name, MQHCONN* hconn, MQLONG* cc, MQLONG* rc) { lq::conn(name, hconn, cc, rc); }
MQ_EXPORT void MQCONNX(MQCHAR* name, MQCNO* cno, MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  lq::connx(name, cno, hconn, cc, rc);
}
MQ_EXPORT void MQDISC(MQHCONN* hconn, MQLONG* cc, MQLONG* rc) { lq::disc(hconn, cc, rc); }
MQ_EXPORT void MQOPEN(MQHCONN hconn, void* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* rc) {
  lq::open(hconn, od, options, hobj, cc, rc);
}
MQ_EXPORT void MQCLOSE(MQHCONN hconn, MQHOBJ* hobj, MQLONG options, MQLONG* cc, MQLONG* rc) {
  lq::close(hconn, hobj, options, cc, rc);
}
MQ_EXPORT void MQPUT(MQHCONN hconn, MQHOBJ hobj, void* md, void* pmo, MQLONG length, void* buffer, MQLONG* cc,
                     MQLONG* rc) {
  lq::put(hconn, hobj, md, pmo, length, buffer, cc, rc);
}
// MQPUT1 takes an object descriptor in place of an object handle, since it names the queue itself
// rather than using one already opened.
MQ_EXPORT void MQPUT1(MQHCONN hconn, void* od, void* md, void* pmo, MQLONG length, void* buffer, MQLONG* cc,
                      MQLONG* rc) {
  lq::put1(hconn, od, md, pmo, length, buffer, cc, rc);
}
// MQGET returns the body's length through dataLength, apart from the buffer length the caller
// passed.
MQ_EXPORT void MQGET(MQHCONN hconn, MQHOBJ hobj, void* md, void* gmo, MQLONG length, void* buffer, MQLONG* dataLength,
                     MQLONG* cc, MQLONG* rc) {
  lq::get(hconn, hobj, md, gmo, length, buffer, dataLength, cc, rc);
}
MQ_EXPORT void MQCMIT(MQHCONN hconn, MQLONG* cc, MQLONG* rc) { lq::cmit(hconn, cc, rc); }
MQ_EXPORT void MQBACK(MQHCONN hconn, MQLONG* cc, MQLONG* rc) { lq::back(hconn, cc, rc); }
MQ_EXPORT void MQINQ(MQHCONN hconn, MQHOBJ hobj, MQLONG selectorCount, MQLONG* selectors, MQLONG intCount, MQLONG* ints,
                     MQLONG charLength, MQCHAR* chars, MQLONG* cc, MQLONG* rc) {
  lq::inq(hconn, hobj, selectorCount, selectors, intCount, ints, charLength, chars, cc, rc);
}
MQ_EXPORT void MQSTAT(MQHCONN hconn, MQLONG type, void* status, MQLONG* cc, MQLONG* rc) {
  lq::stat(hconn, type, status, cc, rc);
}
MQ_EXPORT void MQCB(MQHCONN hconn, MQLONG operation, void* cbd, MQHOBJ hobj, void* md, void* gmo, MQLONG* cc,
                    MQLONG* rc) {
  lq::cb(hconn, operation, cbd, hobj, md, gmo, cc, rc);
}
MQ_EXPORT void MQCTL(MQHCONN hconn, MQLONG operation, void* ctlo, MQLONG* cc, MQLONG* rc) {
  lq::ctl(hconn, operation, ctlo, cc, rc);
}
