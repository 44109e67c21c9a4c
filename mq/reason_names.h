// The published names of MQ's reason codes (MQRC_*) and feedback codes
// (MQFB_*), as the MQ documentation lists them: one table each, used by the
// dead-letter line of both reports and by the lines siphon and capload write
// to standard error beside a failed call's reason code.
//
// The two ranges do not meet but at 0: reason codes run from 2001 up (and
// 900-999 for applications), feedback codes from 1 to 65535 and, for
// applications, from 65536 on. A range bound has the name of the bound
// (MQFB_IMS_FIRST, MQFB_APPL_FIRST); a value inside a range has none.
#pragma once

#include <cstdint>
#include <span>

#include "base/code_names.h"

namespace cap {

// "(no name)": what a code without a published name is shown as.
inline constexpr const char* kNoName = "(no name)";

// The name of a reason code ("MQRC_Q_FULL" for 2053), or null.
const char* reasonCodeName(std::int32_t code);

// The name of a feedback code ("MQFB_EXPIRATION" for 258), or null.
const char* feedbackCodeName(std::int32_t code);

// The name of a value that may be either, as a dead-letter header's Reason
// or an MQMD's Feedback: the reason code's name, else the feedback code's
// (0 is MQRC_NONE), else "(no name)".
const char* reasonOrFeedbackName(std::int32_t code);

// Every row of each table, in ascending order of code.
std::span<const CodeName> reasonCodeTable();
std::span<const CodeName> feedbackCodeTable();

}  // namespace cap
