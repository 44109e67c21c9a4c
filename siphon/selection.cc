/*
 * Reads the selection options' values into a Selection, decides for each message whether every
 * given criterion holds, and turns a run's outcome into its exit code. selects answers the
 * descriptor criteria first and peels the body only when looksAtBody says a criterion needs it.
 * Ages are measured against one start instant in hundredths of a second, so every message of a run
 * is judged against the same time.
 */
#include "siphon/selection.h"

#include <cstring>

#include "base/age.h"
#include "base/command_line.h"
#include "capture/capture_file.h"
#include "dispatch/message_kinds.h"
#include "mq/envelope_headers.h"
#include "mq/put_time.h"
#include "mq/reason_names.h"
#include "platform/clock.h"

namespace cap {

// Empty or odd-length text is refused before any digit is read, so a half byte never becomes a
// byte; each pair becomes hi*16+lo, so "0d0A" gives the bytes 13 and 10.
std::optional<std::string> readHexBytes(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return bytes;
}

namespace {

constexpr std::int64_t kHundredthsPerSecond = 100;

// What the body behind the MQ headers and the first MQDLH among them say.
struct BodyFacts {
  std::string rest;
  bool deadLetter = false;
  std::int32_t reason = 0;
  std::string destQName;
};

// Only the first MQDLH among the peeled headers is kept, and its Reason is read in that header's
// own byte order, so a big-endian MQDLH gives the same code as a little-endian one; rest is what
// --contains searches.
BodyFacts factsOf(ByteView body) {
  BodyFacts facts;
  const PeeledBody peeled = peelHeaders(body, ReportMode::Detailed, [&facts](const PeeledHeader& h) {
    if (facts.deadLetter || h.kind->strucId != "DLH ") return;
    facts.deadLetter = true;
    facts.reason = h.bytes.i32(dlh::Reason.offset, h.order);
    const FieldRow& dest = dlh::DestQName;
    facts.destQName = nameText(h.bytes.sub(dest.offset, dest.width));
  });
  facts.rest = std::string(peeled.rest.chars());
  return facts;
}

}  // namespace

// Whole seconds come from the calendar time with its hundredths set to zero, then the clock's
// hundredths are added back: S seconds and 37 hundredths give S*100+37.
std::int64_t nowHundredths() {
  const platform::UtcNow now = platform::utcNow();
  const CalendarTime t{now.year, now.month, now.day, now.hour, now.minute, now.second, 0};
  return secondsSinceEpoch(t) * kHundredthsPerSecond + now.hundredths;
}

bool Selection::any() const {
  // Each optional counts once it holds a value, even zero, so --backout-min=0 alone still makes
  // the run a selecting one for the exit code.
  return olderThanSeconds || newerThanSeconds || !contains.empty() || reason || dest || appl || backoutMin;
}

bool Selection::looksAtBody() const { return !contains.empty() || reason || dest; }

// A whole number comes before any name and must fit 32 bits; otherwise the name must match a table
// entry exactly, and reason names are searched before feedback names.
std::optional<std::int32_t> readReasonCode(std::string_view text) {
  long number = 0;
  if (readWholeNumber(text, number)) {
    if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  for (auto table : {reasonCodeTable(), feedbackCodeTable()})
    for (const CodeName& row : table)
      if (text == row.name) return row.code;
  return std::nullopt;
}

// On Invalid, s is untouched because every check comes before its assignment; a later age option
// replaces the earlier one, while contains adds another needle.
SelectionRead readSelectionOption(std::string_view name, const std::string& value, Selection& s, std::string& hint) {
  auto invalid = [&hint](const char* how) {
    hint = how;
    return SelectionRead::Invalid;
  };
  if (name == "older-than" || name == "newer-than") {
    const std::optional<std::int64_t> seconds = readAgeSeconds(value);
    if (!seconds)
      return invalid("write it as a whole number with s, m, h or d (90s, 15m, 2h, 7d), or of seconds alone\n");
    (name == "older-than" ? s.olderThanSeconds : s.newerThanSeconds) = *seconds;
    return SelectionRead::Read;
  }
  if (name == "contains") {
    if (value.empty()) return invalid("give the text to look for\n");
    s.contains.push_back(value);
    return SelectionRead::Read;
  }
  if (name == "contains-hex") {
    std::optional<std::string> bytes = readHexBytes(value);
    if (!bytes) return invalid("write the bytes as pairs of hexadecimal digits (0d0a)\n");
    s.contains.push_back(*bytes);
    return SelectionRead::Read;
  }
  if (name == "reason") {
    const std::optional<std::int32_t> code = readReasonCode(value);
    if (!code) return invalid("write it as a number (2053) or a published name (MQRC_Q_FULL, MQFB_EXPIRATION)\n");
    s.reason = *code;
    return SelectionRead::Read;
  }
  if (name == "dest") {
    if (value.empty() || value.size() > 48) return invalid("give a queue name of 1 to 48 characters\n");
    s.dest = value;
    return SelectionRead::Read;
  }
  if (name == "appl") {
    if (value.size() > 28) return invalid("a PutApplName has 28 characters at most\n");
    std::string trimmed = value;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    s.appl = trimmed;
    return SelectionRead::Read;
  }
  if (name == "backout-min") {
    long n = 0;
    if (!readWholeNumber(value, n) || n < 0) return invalid("write it as a whole number, 0 or more\n");
    s.backoutMin = n;
    return SelectionRead::Read;
  }
  return SelectionRead::NotSelection;
}

bool selects(const Selection& s, const Mqmd& md, ByteView body, std::int64_t startHundredths) {
  if (s.olderThanSeconds || s.newerThanSeconds) {
    const std::optional<std::int64_t> put = putTimeHundredths(md);
    if (!put) return false;
    const std::int64_t age = startHundredths - *put;
    // Both bounds are strict: with 2h the age must exceed 720000 hundredths, so a message put
    // exactly 2 h before the start is neither older nor newer; a negative age counts as newer.
    if (s.olderThanSeconds && !(age > *s.olderThanSeconds * kHundredthsPerSecond)) return false;
    if (s.newerThanSeconds && !(age < *s.newerThanSeconds * kHundredthsPerSecond)) return false;
  }
  if (s.appl && nameText(mdBytes(md, mdField("PutApplName"))) != *s.appl) return false;
  if (s.backoutMin && mdInt(md, mdField("BackoutCount")) < *s.backoutMin) return false;
  if (!s.looksAtBody()) return true;
  const BodyFacts facts = factsOf(body);
  if ((s.reason || s.dest) && !facts.deadLetter) return false;
  if (s.reason && facts.reason != *s.reason) return false;
  if (s.dest && facts.destQName != *s.dest) return false;
  // Needles are searched only behind the headers, so bytes that stand only inside an MQDLH never
  // match.
  for (const std::string& bytes : s.contains)
    if (facts.rest.find(bytes) == std::string::npos) return false;
  return true;
}

}  // namespace cap

namespace cap {

// A nonzero run code always wins, and a left message outranks an empty selection: (0, true, true,
// 0) gives 2, not 3.
int selectionExitCode(int code, bool leftSelected, bool selecting, long handled) {
  if (code != 0) return code;
  if (leftSelected) return 2;
  if (selecting && handled == 0) return 3;
  return 0;
}

}  // namespace cap
