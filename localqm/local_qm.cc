// The local queue manager's calls: each takes its connection through the
// guard and hands back a completion code and reason.
#include "localqm/local_qm.h"

#include "localqm/connections.h"
#include "localqm/mq_structures.h"
#include "localqm/operations.h"
#include "localqm/queue_store.h"

namespace cap::localqm {

std::string rootDirectory() { return rootFromEnvironment(); }

void conn(MQCHAR* name, MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  MQHCONN h = MQHC_UNUSABLE_HCONN;
  Result r = connect(name, false, false, &h);
  if (hconn) *hconn = h;
  report(r, cc, rc);
}

void connx(MQCHAR* name, MQCNO* cnop, MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  auto cno = readStruct<MQCNO>(cnop, MQCNO_STRUC_ID, kCnoLengths, 1);
  if (!cno) {
    if (hconn) *hconn = MQHC_UNUSABLE_HCONN;
    return report(failed(MQRC_CNO_ERROR), cc, rc);
  }
  MQLONG share = cno->value.Options &
                 (MQCNO_HANDLE_SHARE_NONE | MQCNO_HANDLE_SHARE_BLOCK | MQCNO_HANDLE_SHARE_NO_BLOCK);
  if (share & (share - 1)) {
    if (hconn) *hconn = MQHC_UNUSABLE_HCONN;
    return report(failed(MQRC_OPTIONS_ERROR), cc, rc);
  }
  bool shared = share == MQCNO_HANDLE_SHARE_BLOCK || share == MQCNO_HANDLE_SHARE_NO_BLOCK;
  MQHCONN h = MQHC_UNUSABLE_HCONN;
  Result r = connect(name, shared, share == MQCNO_HANDLE_SHARE_NO_BLOCK, &h);
  if (hconn) *hconn = h;
  report(r, cc, rc);
}

void disc(MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  if (!hconn) return report(failed(MQRC_HCONN_ERROR), cc, rc);
  MQHCONN h = *hconn;
  Call call(h);
  if (!call.ok()) return report(call.result(), cc, rc);
  Result r = disconnect(call.conn(), h);
  *hconn = MQHC_UNUSABLE_HCONN;
  report(r, cc, rc);
}

void open(MQHCONN hconn, void* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* rc) {
  if (hobj) *hobj = MQHO_UNUSABLE_HOBJ;
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  MQHOBJ h = MQHO_UNUSABLE_HOBJ;
  Result r = openObject(call.conn(), od, options, &h);
  if (hobj) *hobj = h;
  report(r, cc, rc);
}

void close(MQHCONN hconn, MQHOBJ* hobj, MQLONG, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  if (!hobj) return report(failed(MQRC_HOBJ_ERROR), cc, rc);
  Result r = closeObject(call.conn(), *hobj);
  if (r.cc == MQCC_OK) *hobj = MQHO_UNUSABLE_HOBJ;
  report(r, cc, rc);
}

void put(MQHCONN hconn, MQHOBJ hobj, void* md, void* pmo, MQLONG length, void* buffer, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  ObjectState* obj = objectOf(call.conn(), hobj);
  if (!obj) return report(failed(MQRC_HOBJ_ERROR), cc, rc);
  report(putMessage(call.conn(), *obj, md, pmo, length, buffer), cc, rc);
}

void put1(MQHCONN hconn, void* od, void* md, void* pmop, MQLONG length, void* buffer, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  auto pmo = readStruct<MQPMO>(pmop, MQPMO_STRUC_ID, kPmoLengths, 3);
  if (!pmo) return report(failed(MQRC_PMO_ERROR), cc, rc);
  MQLONG options = MQOO_OUTPUT;
  if (pmo->value.Options & MQPMO_SET_ALL_CONTEXT) options |= MQOO_SET_ALL_CONTEXT;
  if (pmo->value.Options & MQPMO_SET_IDENTITY_CONTEXT) options |= MQOO_SET_IDENTITY_CONTEXT;
  Connection& c = call.conn();
  MQHOBJ h = MQHO_UNUSABLE_HOBJ;
  Result r = openObject(c, od, options, &h);
  if (r.cc == MQCC_FAILED) return report(r, cc, rc);
  r = putMessage(c, c.objects[h], md, pmop, length, buffer);
  closeObject(c, h);
  report(r, cc, rc);
}

void get(MQHCONN hconn, MQHOBJ hobj, void* md, void* gmo, MQLONG length, void* buffer, MQLONG* dataLength,
         MQLONG* cc, MQLONG* rc) {
  if (dataLength) *dataLength = 0;
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  ObjectState* obj = objectOf(call.conn(), hobj);
  if (!obj) return report(failed(MQRC_HOBJ_ERROR), cc, rc);
  report(getMessage(call.conn(), *obj, md, gmo, length, buffer, dataLength), cc, rc);
}

void cmit(MQHCONN hconn, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  report(commit(call.conn()), cc, rc);
}

void back(MQHCONN hconn, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  backout(call.conn());
  report({}, cc, rc);
}

void inq(MQHCONN hconn, MQHOBJ hobj, MQLONG selectorCount, MQLONG* selectors, MQLONG intCount, MQLONG* ints,
         MQLONG charLength, MQCHAR* chars, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  ObjectState* obj = objectOf(call.conn(), hobj);
  if (!obj) return report(failed(MQRC_HOBJ_ERROR), cc, rc);
  report(inquire(call.conn(), *obj, selectorCount, selectors, intCount, ints, charLength, chars), cc, rc);
}

void stat(MQHCONN, MQLONG, void*, MQLONG* cc, MQLONG* rc) { report(failed(MQRC_FUNCTION_NOT_SUPPORTED), cc, rc); }

void cb(MQHCONN hconn, MQLONG operation, void*, MQHOBJ, void*, void*, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  report(operation == MQOP_DEREGISTER ? Result{} : failed(MQRC_FUNCTION_NOT_SUPPORTED), cc, rc);
}

void ctl(MQHCONN hconn, MQLONG operation, void*, MQLONG* cc, MQLONG* rc) {
  Call call(hconn);
  if (!call.ok()) return report(call.result(), cc, rc);
  bool accepted = operation == MQOP_SUSPEND || operation == MQOP_RESUME;
  report(accepted ? Result{} : failed(MQRC_FUNCTION_NOT_SUPPORTED), cc, rc);
}

}  // namespace cap::localqm
