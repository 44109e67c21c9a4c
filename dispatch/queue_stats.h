// The statistics of many messages (capview --stats, siphon --stats): one
// report in place of the per-message output.
//
// The report, every line within 80 columns:
//
//   Messages: <count>, <bytes> bytes
//   Oldest put time: <YYYY-MM-DDTHH:MM:SS.hhZ> <file>
//   Youngest put time: <YYYY-MM-DDTHH:MM:SS.hhZ> <file>
//   Backed out (BackoutCount above 0): <count>
//   <empty line>
//   then one table for each of Kind, Format, PutApplName, Persistence,
//   Priority, Dead-letter reason and Destination queue: its title, then
//   "%7ld  %s" per value (count, value), most frequent first, values of the
//   same count in ascending order; "      -  (none)" for an empty table; an
//   empty line. Names lose their trailing blanks and what follows a zero
//   byte; "(blank)" stands for a name of blanks only; a dead-letter reason
//   is "<code> <name>".
//   then the two histograms, each a title, one bar per range
//   "  %-12s %7ld" (range, count), then for a count above 0 two blanks and
//   "#" times up to 50 (the longest bar for the largest count, at least
//   one), and an empty line behind the last:
//   "Size (bytes)": "0 B" for an empty body, then "< 2 B", "< 4 B" ... "< 1
//   KiB", "< 2 KiB" ..., each range holding the sizes from the one before
//   up to below its bound, from the smallest range to the largest that
//   holds a message; "Age": "< 1 minute", "< 1 hour", "< 1 day", "< 7
//   days", "< 30 days", "older" and "unknown" (a put time that is no date).
//
// The body's length is the message's size. Ages count from the start of the
// run; a put time after it counts as under a minute. A message without a
// descriptor has no put time, Format, PutApplName, Persistence or Priority:
// it counts as "unknown" age and "(no descriptor)" in those tables. The
// oldest and youngest lines say "unknown" when no message had a put time.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "base/report.h"
#include "mq/mqmd.h"

namespace cap {

class QueueStats {
 public:
  // `runStart`: the start of the run, hundredths of a second since 1970
  // (UTC).
  explicit QueueStats(std::int64_t runStart) : runStart_(runStart) {}

  // Counts one message. `label` names it in the oldest and youngest lines
  // (its file). The header words of `body` are repaired in place.
  void add(const std::string& label, const Mqmd* md, ByteView body, std::optional<std::int32_t> convert = std::nullopt);

  // Writes the report.
  void write(Sink& out) const;

 private:
  struct Extreme {
    std::int64_t time = 0;
    std::string label;
  };

  std::int64_t runStart_;
  long count_ = 0;
  std::uint64_t bytes_ = 0;
  long backedOut_ = 0;
  std::optional<Extreme> oldest_, youngest_;
  std::map<std::string, long> kinds_, formats_, applications_, queues_;
  std::map<std::int32_t, long> persistence_, priority_, reasons_;
  long noDescriptor_ = 0;
  std::array<long, 65> sizes_{};  // by the bit width of the size
  std::array<long, 7> ages_{};
};

}  // namespace cap
