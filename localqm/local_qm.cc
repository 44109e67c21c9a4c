// The local queue manager (not yet served: every call fails).
#include "localqm/local_qm.h"

namespace cap::localqm {
namespace {
void fail(MQLONG* cc, MQLONG* rc, MQLONG reason) {
  if (cc) *cc = MQCC_FAILED;
  if (rc) *rc = reason;
}
}  // namespace

std::string rootDirectory() { return std::string(); }

void conn(MQCHAR*, MQHCONN* h, MQLONG* cc, MQLONG* rc) {
  if (h) *h = MQHC_UNUSABLE_HCONN;
  fail(cc, rc, MQRC_Q_MGR_NOT_AVAILABLE);
}
void connx(MQCHAR*, MQCNO*, MQHCONN* h, MQLONG* cc, MQLONG* rc) {
  if (h) *h = MQHC_UNUSABLE_HCONN;
  fail(cc, rc, MQRC_Q_MGR_NOT_AVAILABLE);
}
void disc(MQHCONN*, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_HCONN_ERROR); }
void open(MQHCONN, void*, MQLONG, MQHOBJ*, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_HCONN_ERROR); }
void close(MQHCONN, MQHOBJ*, MQLONG, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_HCONN_ERROR); }
void put(MQHCONN, MQHOBJ, void*, void*, MQLONG, void*, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_HCONN_ERROR); }
void put1(MQHCONN, void*, void*, void*, MQLONG, void*, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_HCONN_ERROR); }
void get(MQHCONN, MQHOBJ, void*, void*, MQLONG, void*, MQLONG* dl, MQLONG* cc, MQLONG* rc) {
  if (dl) *dl = 0;
  fail(cc, rc, MQRC_HCONN_ERROR);
}
void cmit(MQHCONN, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_HCONN_ERROR); }
void back(MQHCONN, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_HCONN_ERROR); }
void inq(MQHCONN, MQHOBJ, MQLONG, MQLONG*, MQLONG, MQLONG*, MQLONG, MQCHAR*, MQLONG* cc, MQLONG* rc) {
  fail(cc, rc, MQRC_HCONN_ERROR);
}
void stat(MQHCONN, MQLONG, void*, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_FUNCTION_NOT_SUPPORTED); }
void cb(MQHCONN, MQLONG, void*, MQHOBJ, void*, void*, MQLONG* cc, MQLONG* rc) {
  fail(cc, rc, MQRC_FUNCTION_NOT_SUPPORTED);
}
void ctl(MQHCONN, MQLONG, void*, MQLONG* cc, MQLONG* rc) { fail(cc, rc, MQRC_FUNCTION_NOT_SUPPORTED); }

}  // namespace cap::localqm
