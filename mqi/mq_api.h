// The MQ calls a program uses, as one table of function pointers, so that
// the same program runs against a real MQ library loaded at run time or
// against the built-in local queue manager.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "mqi/mqi.h"

namespace cap::mqi {

// What a queue manager can say about a call that failed with `reason`
// (what it looked for, and how to make it), given the queue manager and
// queue names the program used; "" when it has nothing to add.
using ReasonHint = std::string(MQLONG reason, const std::string& queueManager, const std::string& queue);

// siphon uses the first seven calls, capload MQPUT as well.
struct MqApi {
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

// A table, or why there is none.
struct MqApiLoad {
  std::optional<MqApi> api;
  std::string error;  // "" when api is set
};

// Loads the shared library at `path` and looks up each call by its MQ name.
// The library stays loaded for the life of the process. A library that
// cannot be loaded, or lacks a call, gives no table and an error text naming
// the library and the reason or the missing call.
MqApiLoad loadMqApi(const std::string& path);

// Finds the MQ calls a program is to use: null with a reason when they
// cannot be had (siphon and capload take one, so tests can hand in their own).
using MqApiSource = std::function<const MqApi*(std::string& why)>;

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
