// The local queue manager's calls: each takes its connection through the
// guard and hands back a completion code and reason. No C++ exception
// leaves them: a call that cannot get memory answers
// MQRC_STORAGE_NOT_AVAILABLE, any other failure MQRC_UNEXPECTED_ERROR, and
// the calling process goes on.
#include "localqm/local_qm.h"

#include <exception>
#include <new>

#include "localqm/connections.h"
#include "localqm/failure.h"
#include "localqm/layout.h"
#include "localqm/message_lock.h"
#include "localqm/mq_structures.h"
#include "localqm/operations.h"

namespace cap::localqm {
namespace {

// Runs one call's work and reports its result; why it failed stays for
// the hint (failure.h).
template <typename Work>
void answer(MQLONG* cc, MQLONG* rc, Work work) noexcept {
  // beginCall and endCall bracket every call, and endCall sees the result even when the work
  // threw. The completion and reason codes are written only after endCall.
  beginCall();
  mqi::CallResult r;
  try {
    r = work();
  } catch (const std::bad_alloc&) {
    // bad_alloc is caught before the catch-all, which would otherwise swallow it as
    // MQRC_UNEXPECTED_ERROR.
    r = failed(MQRC_STORAGE_NOT_AVAILABLE);
  } catch (...) {
    r = failed(MQRC_UNEXPECTED_ERROR);
  }
  endCall(r);
  r.handTo(cc, rc);
}

}  // namespace

std::string rootDirectory() { return rootFromEnvironment(); }

void conn(MQCHAR* name, MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  // The handle is made unusable before any work runs, so a call that fails or throws never leaves
  // a stale handle behind.
  if (hconn) *hconn = MQHC_UNUSABLE_HCONN;
  answer(cc, rc, [&] {
    MQHCONN h = MQHC_UNUSABLE_HCONN;
    mqi::CallResult r = connect(name, false, false, &h);
    if (hconn) *hconn = h;
    return r;
  });
}

void connx(MQCHAR* name, MQCNO* cnop, MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  if (hconn) *hconn = MQHC_UNUSABLE_HCONN;
  answer(cc, rc, [&] {
    auto cno = readStruct<MQCNO>(cnop, MQCNO_STRUC_ID, kCnoLengths, 1);
    // Any MQCNO that readStruct rejects answers MQRC_CNO_ERROR before the options are looked at.
    if (!cno) return failed(MQRC_CNO_ERROR);
    MQLONG share =
        cno->value.Options & (MQCNO_HANDLE_SHARE_NONE | MQCNO_HANDLE_SHARE_BLOCK | MQCNO_HANDLE_SHARE_NO_BLOCK);
    // share & (share - 1) is nonzero only when two or more share bits are set, so BLOCK together
    // with NO_BLOCK is refused. No bit at all passes, and the connection is made unshared.
    if (share & (share - 1)) return failed(MQRC_OPTIONS_ERROR);
    bool shared = share == MQCNO_HANDLE_SHARE_BLOCK || share == MQCNO_HANDLE_SHARE_NO_BLOCK;
    MQHCONN h = MQHC_UNUSABLE_HCONN;
    mqi::CallResult r = connect(name, shared, share == MQCNO_HANDLE_SHARE_NO_BLOCK, &h);
    if (hconn) *hconn = h;
    return r;
  });
}

void disc(MQHCONN* hconn, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    if (!hconn) return failed(MQRC_HCONN_ERROR);
    MQHCONN h = *hconn;
    Call call(h);
    if (!call.ok()) return call.result();
    // Every open object's message lock is released before the connection is dropped.
    for (auto& [handle, obj] : call.conn().objects) releaseLock(obj);
    mqi::CallResult r = disconnect(call.conn(), h);
    *hconn = MQHC_UNUSABLE_HCONN;
    return r;
  });
}

void open(MQHCONN hconn, void* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* rc) {
  if (hobj) *hobj = MQHO_UNUSABLE_HOBJ;
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    MQHOBJ h = MQHO_UNUSABLE_HOBJ;
    mqi::CallResult r = openObject(call.conn(), od, options, &h);
    if (hobj) *hobj = h;
    return r;
  });
}

void close(MQHCONN hconn, MQHOBJ* hobj, MQLONG, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    if (!hobj) return failed(MQRC_HOBJ_ERROR);
    mqi::CallResult r = closeObject(call.conn(), *hobj);
    // The handle is cleared only on success, so after a failed close the caller still holds it.
    if (r.cc == MQCC_OK) *hobj = MQHO_UNUSABLE_HOBJ;
    return r;
  });
}

void put(MQHCONN hconn, MQHOBJ hobj, void* md, void* pmo, MQLONG length, void* buffer, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    ObjectState* obj = objectOf(call.conn(), hobj);
    if (!obj) return failed(MQRC_HOBJ_ERROR);
    return putMessage(call.conn(), *obj, md, pmo, length, buffer);
  });
}

void put1(MQHCONN hconn, void* od, void* md, void* pmop, MQLONG length, void* buffer, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    auto pmo = readStruct<MQPMO>(pmop, MQPMO_STRUC_ID, kPmoLengths, 3);
    if (!pmo) return failed(MQRC_PMO_ERROR);
    MQLONG options = MQOO_OUTPUT;
    // Only these two context options are carried over into the open options. The whole PMO still
    // reaches putMessage through pmop.
    if (pmo->value.Options & MQPMO_SET_ALL_CONTEXT) options |= MQOO_SET_ALL_CONTEXT;
    if (pmo->value.Options & MQPMO_SET_IDENTITY_CONTEXT) options |= MQOO_SET_IDENTITY_CONTEXT;
    Connection& c = call.conn();
    MQHOBJ h = MQHO_UNUSABLE_HOBJ;
    mqi::CallResult r = openObject(c, od, options, &h);
    // A warning from the open still lets the put go ahead; only MQCC_FAILED stops it.
    if (r.cc == MQCC_FAILED) return r;
    r = putMessage(c, c.objects[h], md, pmop, length, buffer);
    // The handle was opened just above and is closed by nothing else: the
    // close finds it and cannot fail; the call answers the put.
    static_cast<void>(closeObject(c, h));
    return r;
  });
}

void get(MQHCONN hconn, MQHOBJ hobj, void* md, void* gmo, MQLONG length, void* buffer, MQLONG* dataLength, MQLONG* cc,
         MQLONG* rc) {
  // Zeroed before any check, so every failed get reports no data.
  if (dataLength) *dataLength = 0;
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    ObjectState* obj = objectOf(call.conn(), hobj);
    if (!obj) return failed(MQRC_HOBJ_ERROR);
    return getMessage(call.conn(), *obj, md, gmo, length, buffer, dataLength);
  });
}

void cmit(MQHCONN hconn, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    return commit(call.conn());
  });
}

void back(MQHCONN hconn, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    return backout(call.conn());
  });
}

void inq(MQHCONN hconn, MQHOBJ hobj, MQLONG selectorCount, MQLONG* selectors, MQLONG intCount, MQLONG* ints,
         MQLONG charLength, MQCHAR* chars, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    ObjectState* obj = objectOf(call.conn(), hobj);
    if (!obj) return failed(MQRC_HOBJ_ERROR);
    return inquire(call.conn(), *obj, selectorCount, selectors, intCount, ints, charLength, chars);
  });
}

void stat(MQHCONN, MQLONG, void*, MQLONG* cc, MQLONG* rc) {
  // Always refused, with no connection check, but it still goes through answer so beginCall and
  // endCall run.
  answer(cc, rc, [] { return failed(MQRC_FUNCTION_NOT_SUPPORTED); });
}

void cb(MQHCONN hconn, MQLONG operation, void*, MQHOBJ, void*, void*, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    // After the connection check, deregistering succeeds without doing anything, and every other
    // operation is refused.
    return operation == MQOP_DEREGISTER ? mqi::CallResult{} : failed(MQRC_FUNCTION_NOT_SUPPORTED);
  });
}

void ctl(MQHCONN hconn, MQLONG operation, void*, MQLONG* cc, MQLONG* rc) {
  answer(cc, rc, [&] {
    Call call(hconn);
    if (!call.ok()) return call.result();
    // Suspend and resume are accepted and do nothing; any other operation is refused.
    bool accepted = operation == MQOP_SUSPEND || operation == MQOP_RESUME;
    return accepted ? mqi::CallResult{} : failed(MQRC_FUNCTION_NOT_SUPPORTED);
  });
}

}  // namespace cap::localqm
