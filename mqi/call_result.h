// What an MQ call answers: its completion code and its reason. The one
// type of both sides of the interface: the built-in queue manager's calls
// hand it back within, and the programs' shell hands it back for a get, a
// put or an open. A result dropped unread is a compiler warning: a call's
// reason is either acted on or set aside where it is of no interest, in
// words.
#pragma once

#include "mqi/mqi.h"

namespace cap::mqi {

struct [[nodiscard]] CallResult {
  MQLONG cc = MQCC_OK;
  MQLONG reason = MQRC_NONE;

  // The call completed without a warning.
  bool ok() const { return cc == MQCC_OK; }

  // Hands the result to a caller's completion code and reason (either may
  // be null).
  void handTo(MQLONG* completionCode, MQLONG* reasonCode) const {
    if (completionCode) *completionCode = cc;
    if (reasonCode) *reasonCode = reason;
  }
};

inline CallResult failed(MQLONG reason) { return {MQCC_FAILED, reason}; }
inline CallResult warning(MQLONG reason) { return {MQCC_WARNING, reason}; }

}  // namespace cap::mqi
