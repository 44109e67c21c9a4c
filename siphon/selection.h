// Which messages siphon takes (or browses, moves or forwards) beyond -i and
// -r: by age, by the bytes of the body, by a dead letter's reason and
// destination, by the putting application and by BackoutCount. Every
// criterion given must hold (AND).
//
//   --older-than=AGE   put more than AGE before the run started
//   --newer-than=AGE   put less than AGE before the run started
//                      (AGE as base/age.h reads it; a PutDate/PutTime that
//                      is no date never matches either)
//   --contains=TEXT    the body behind the MQ headers holds TEXT's bytes
//   --contains-hex=HEX ... holds these bytes (an even number of hex digits)
//   --reason=CODE      a dead letter whose MQDLH Reason is CODE (a number,
//                      or an MQRC_ or MQFB_ name)
//   --dest=QUEUE       a dead letter whose MQDLH DestQName is QUEUE
//   --appl=NAME        PutApplName is NAME (trailing blanks ignored)
//   --backout-min=N    BackoutCount is N or more
//
// The body behind the MQ headers is what both reports call the rest: the
// message behind its MQDLH, MQXQH, MQMDE, MQRFH and MQIIH headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_view.h"
#include "base/long_options.h"
#include "mq/mqmd.h"

namespace cap {

struct Selection {
  std::optional<std::int64_t> olderThanSeconds;
  std::optional<std::int64_t> newerThanSeconds;
  // --contains and --contains-hex, each of which must be found.
  std::vector<std::string> contains;
  std::optional<std::int32_t> reason;
  std::optional<std::string> dest;
  std::optional<std::string> appl;
  std::optional<long> backoutMin;

  // Whether any criterion is given.
  bool any() const;
  // Whether a criterion looks at the body (a copy of it is peeled).
  bool looksAtBody() const;
};

// clang-format off
inline constexpr LongOption kSelectionOptions[] = {
    {"older-than",   OptionValue::Required, "AGE",   "Only messages put more than AGE before the start (90s, 15m, 2h, 7d)"},
    {"newer-than",   OptionValue::Required, "AGE",   "Only messages put less than AGE before the start"},
    {"contains",     OptionValue::Required, "TEXT",  "Only messages whose body behind the MQ headers holds TEXT"},
    {"contains-hex", OptionValue::Required, "HEX",   "Only messages whose body behind the MQ headers holds these bytes"},
    {"reason",       OptionValue::Required, "CODE",  "Only dead letters of this reason (a number, MQRC_ or MQFB_ name)"},
    {"dest",         OptionValue::Required, "QUEUE", "Only dead letters for this destination queue"},
    {"appl",         OptionValue::Required, "NAME",  "Only messages whose PutApplName is NAME"},
    {"backout-min",  OptionValue::Required, "N",     "Only messages whose BackoutCount is N or more"},
};
// clang-format on

enum class SelectionRead {
  NotSelection,  // `name` is no option of the selection
  Read,
  Invalid,  // the value cannot be read: `hint` says how to write it
};

// Reads the value of the long option `name` (without "--") into `s`.
SelectionRead readSelectionOption(std::string_view name, const std::string& value, Selection& s, std::string& hint);

// Whether the message (its descriptor and body as got or browsed) is
// selected; `startHundredths` is the run's start in hundredths of a second
// since 1970 (UTC).
bool selects(const Selection& s, const Mqmd& md, ByteView body, std::int64_t startHundredths);

// Now, in hundredths of a second since 1970 (UTC): a run's start.
std::int64_t nowHundredths();

// The reason code of `text`: a whole number, or the published name of a
// reason or feedback code; none for anything else.
std::optional<std::int32_t> readReasonCode(std::string_view text);

// The bytes of `text` written as pairs of hexadecimal digits (either
// letter case); none for anything else, or for no digits.
std::optional<std::string> readHexBytes(std::string_view text);

}  // namespace cap

namespace cap {

// A run's exit code once its selection is counted: `code` as the run ended
// (a signal's, a refusal's, a reason's or a write's comes first), else 2
// when a move or forward left a selected message where it was, else 3 when
// the run selected (-i, -r or a criterion above) and took, browsed, moved
// or forwarded nothing, else 0.
int selectionExitCode(int code, bool leftSelected, bool selecting, long handled);

}  // namespace cap
