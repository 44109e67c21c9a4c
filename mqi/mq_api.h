// The MQ calls a program uses, as one small interface, so that the same
// program runs against a real MQ library loaded at run time, the built-in
// local queue manager, or a queue manager in memory in its tests
// (mqi/fake_mq.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "mqi/mqi.h"

namespace cap::mqi {

// The calls siphon and capload make (siphon every one but MQPUT, capload
// every one but MQGET), each as the MQ call of that name takes it, and what
// the queue manager has to say about a reason.
class MqApi {
 public:
  virtual ~MqApi() = default;

  virtual void conn(MQCHAR* queueManager, MQHCONN* hconn, MQLONG* cc, MQLONG* reason) = 0;
  virtual void open(MQHCONN hconn, MQOD* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* reason) = 0;
  // `md` is an MQMD of the length its Version gives (a byte array or the
  // structure).
  virtual void get(MQHCONN hconn, MQHOBJ hobj, void* md, MQGMO* gmo, MQLONG bufferLength, void* buffer,
                   MQLONG* dataLength, MQLONG* cc, MQLONG* reason) = 0;
  virtual void put(MQHCONN hconn, MQHOBJ hobj, void* md, MQPMO* pmo, MQLONG bufferLength, const void* buffer,
                   MQLONG* cc, MQLONG* reason) = 0;
  virtual void cmit(MQHCONN hconn, MQLONG* cc, MQLONG* reason) = 0;
  virtual void back(MQHCONN hconn, MQLONG* cc, MQLONG* reason) = 0;
  virtual void close(MQHCONN hconn, MQHOBJ* hobj, MQLONG options, MQLONG* cc, MQLONG* reason) = 0;
  virtual void disc(MQHCONN* hconn, MQLONG* cc, MQLONG* reason) = 0;

  // What the queue manager can say about a call that failed with `reason`
  // (what it looked for, and how to make it), given the queue manager and
  // queue names the program used; "" when it has nothing to add.
  virtual std::string hint(MQLONG reason, const std::string& queueManager, const std::string& queue) const = 0;

 protected:
  MqApi() = default;
  MqApi(const MqApi&) = default;
  MqApi& operator=(const MqApi&) = default;
};

// A hint about a reason, as a function (the built-in queue manager's,
// localqm/explain.h).
using ReasonHint = std::string(MQLONG reason, const std::string& queueManager, const std::string& queue);

// The calls as a library exports them: one function pointer each, as
// looked up in a library loaded at run time or taken from the built-in
// local queue manager.
struct MqFunctions {
  MQCONN_FN* conn = nullptr;
  MQOPEN_FN* open = nullptr;
  MQGET_FN* get = nullptr;
  MQCMIT_FN* cmit = nullptr;
  MQBACK_FN* back = nullptr;
  MQCLOSE_FN* close = nullptr;
  MQDISC_FN* disc = nullptr;
  MQPUT_FN* put = nullptr;
  // Set for the built-in local queue manager only: a library loaded from a
  // file keeps its own counsel.
  ReasonHint* hint = nullptr;
};

// The calls of a table of function pointers, passed through as they are.
class MqFunctionsApi final : public MqApi {
 public:
  explicit MqFunctionsApi(const MqFunctions& functions) : f_(functions) {}

  void conn(MQCHAR* queueManager, MQHCONN* hconn, MQLONG* cc, MQLONG* reason) override;
  void open(MQHCONN hconn, MQOD* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* reason) override;
  void get(MQHCONN hconn, MQHOBJ hobj, void* md, MQGMO* gmo, MQLONG bufferLength, void* buffer, MQLONG* dataLength,
           MQLONG* cc, MQLONG* reason) override;
  void put(MQHCONN hconn, MQHOBJ hobj, void* md, MQPMO* pmo, MQLONG bufferLength, const void* buffer, MQLONG* cc,
           MQLONG* reason) override;
  void cmit(MQHCONN hconn, MQLONG* cc, MQLONG* reason) override;
  void back(MQHCONN hconn, MQLONG* cc, MQLONG* reason) override;
  void close(MQHCONN hconn, MQHOBJ* hobj, MQLONG options, MQLONG* cc, MQLONG* reason) override;
  void disc(MQHCONN* hconn, MQLONG* cc, MQLONG* reason) override;
  std::string hint(MQLONG reason, const std::string& queueManager, const std::string& queue) const override;

 private:
  MqFunctions f_;
};

// A table, or why there is none.
struct MqApiLoad {
  std::optional<MqFunctions> api;
  std::string error;  // "" when api is set
};

// Loads the shared library at `path` and looks up each call by its MQ name.
// The library stays loaded for the life of the process. A library that
// cannot be loaded, or lacks a call, gives no table and an error text naming
// the library and the reason or the missing call.
MqApiLoad loadMqApi(const std::string& path);

// Finds the MQ calls a program is to use: null with a reason when they
// cannot be had (siphon and capload take one, so tests can hand in their
// own). The calls stay the source's.
using MqApiSource = std::function<MqApi*(std::string& why)>;

// The published default structures (MQOD_DEFAULT, MQMD_DEFAULT,
// MQGMO_DEFAULT, MQPMO_DEFAULT, MQCNO_DEFAULT): Version 1 each.
MQOD defaultOd();
MQMD defaultMd();
MQGMO defaultGmo();
MQPMO defaultPmo();
MQCNO defaultCno();

// Copies `text` into a fixed-width MQ character field, padded with zero
// bytes (cut at the width).
void setName(MQCHAR* field, std::size_t width, const std::string& text);

}  // namespace cap::mqi
