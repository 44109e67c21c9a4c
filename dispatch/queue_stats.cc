// Counting messages and writing the statistics report.
#include "dispatch/queue_stats.h"

#include <algorithm>
#include <bit>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "dispatch/message_json.h"
#include "dispatch/message_kinds.h"
#include "mq/envelope_headers.h"
#include "mq/put_time.h"
#include "mq/reason_names.h"

namespace cap {
namespace {

// The longest bar has this many '#'. Bar widths round up, so any count above zero gets at least
// one.
constexpr int kBarWidth = 50;
constexpr std::string_view kNoDescriptor = "(no descriptor)";

// The age ranges: upper bounds in seconds, then "older" and "unknown".
constexpr std::int64_t kAgeBounds[] = {60, 3600, 86400, 7 * 86400, 30 * 86400};
// These are indexed by age range: index i for i below 5 matches kAgeBounds[i], then "older"
// (kOlder), then "unknown" (kUnknownAge). The seven slots match ages_.
constexpr const char* kAgeLabels[] = {"< 1 minute", "< 1 hour", "< 1 day", "< 7 days", "< 30 days", "older", "unknown"};
constexpr std::size_t kOlder = 5;
constexpr std::size_t kUnknownAge = 6;

// A name field as the tables show it: up to its first zero byte, without
// trailing blanks; "(blank)" when nothing is left.
std::string shownName(ByteView field) {
  std::string text = nameText(field);
  return text.empty() ? std::string("(blank)") : text;
}

// The rows of a table, most frequent first; equal counts keep the map's
// (ascending) order.
template <typename Key>
std::vector<std::pair<Key, long>> byCount(const std::map<Key, long>& counts) {
  std::vector<std::pair<Key, long>> rows(counts.begin(), counts.end());
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return rows;
}

void writeTable(std::string& out, const char* title, const std::vector<std::pair<std::string, long>>& rows) {
  out += title;
  out += "\n";
  if (rows.empty()) out += "      -  (none)\n";
  for (const auto& [value, count] : rows) out += format("%7ld  ", count) + value + "\n";
  out += "\n";
}

template <typename Key>
std::vector<std::pair<std::string, long>> numberRows(const std::map<Key, long>& counts, long none) {
  std::vector<std::pair<std::string, long>> rows;
  // Rows are sorted while the keys are still numbers, so equal counts list 9 before 10. Only then
  // does each key become text.
  for (const auto& [value, count] : byCount(counts)) rows.emplace_back(std::to_string(value), count);
  // The "(no descriptor)" row always comes last, whatever its count.
  if (none > 0) rows.emplace_back(std::string(kNoDescriptor), none);
  return rows;
}

std::vector<std::pair<std::string, long>> textRows(const std::map<std::string, long>& counts, long none) {
  std::vector<std::pair<std::string, long>> rows = byCount(counts);
  if (none > 0) rows.emplace_back(std::string(kNoDescriptor), none);
  return rows;
}

void writeBars(std::string& out, const char* title, std::span<const std::pair<std::string, long>> bars) {
  long most = 0;
  for (const auto& bar : bars) most = std::max(most, bar.second);
  out += title;
  out += "\n";
  for (const auto& [label, count] : bars) {
    // The width is count * 50 / most, rounded up. With most 100, a count of 1 gives (50 + 99) /
    // 100 = 1 and a count of 100 gives 50. With most 2, a count of 1 gives 25. Checking most == 0
    // keeps an all-zero histogram from dividing by zero.
    const long width = most == 0 ? 0 : (count * kBarWidth + most - 1) / most;
    out += format("  %-12s %7ld", label.c_str(), count);
    // A zero count gets neither a bar nor the two blanks.
    if (width > 0) out += "  " + std::string(static_cast<std::size_t>(width), '#');
    out += "\n";
  }
  out += "\n";
}

// "< 2 B", "< 1 KiB": the bound of the size range of bit width `width`.
std::string sizeLabel(std::size_t width) {
  if (width == 0) return "0 B";
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  // Every ten bits moves up one unit. Width 11 (sizes 1024..2047) gives unit 1 and 1 << 1, so "< 2
  // KiB". Width 10 gives "< 1 KiB" and width 9 gives "< 512 B". Width 64 gives "< 16 EiB".
  const std::size_t unit = width / 10;
  return format("< %llu %s", 1ULL << (width - unit * 10), kUnits[unit]);
}

}  // namespace

void QueueStats::add(const std::string& label, const Mqmd* md, ByteView body, std::optional<std::int32_t> convert) {
  ++count_;
  bytes_ += body.size();
  // The bit width picks the range: size 0 goes to slot 0, size 1 to slot 1, sizes 2..3 to slot 2
  // and 1024..2047 to slot 11. The 65 slots cover every std::size_t bit width up to 64.
  ++sizes_[static_cast<std::size_t>(std::bit_width(body.size()))];
  std::optional<std::int64_t> put;
  if (md) {
    // A message whose put date and time give no time stamp leaves put empty. It then counts in the
    // "unknown" age range.
    put = putTimeHundredths(mdBytes(*md, md::PutDate), mdBytes(*md, md::PutTime));
    ++formats_[shownName(mdBytes(*md, md::Format))];
    ++applications_[shownName(mdBytes(*md, mdField("PutApplName")))];
    ++persistence_[mdInt(*md, md::Persistence)];
    ++priority_[mdInt(*md, md::Priority)];
    if (mdInt(*md, mdField("BackoutCount")) > 0) ++backedOut_;
  } else {
    ++noDescriptor_;
  }
  if (put) {
    // The comparisons are strict, so on equal put times the first message added keeps its label.
    if (!oldest_ || *put < oldest_->time) oldest_ = Extreme{*put, label};
    if (!youngest_ || *put > youngest_->time) youngest_ = Extreme{*put, label};
    // This is the age in whole seconds, truncated toward zero. A put time 5 s after the run start
    // gives -5 and 59.99 s old gives 59, both under a minute. Exactly 60 s gives 60, which lands
    // in the hour's range.
    const std::int64_t age = (runStart_ - *put) / 100;
    // An age at or past the last bound (30 days) stays in "older".
    std::size_t range = kOlder;
    for (std::size_t i = 0; i < std::size(kAgeBounds); ++i)
      if (age < kAgeBounds[i]) {
        range = i;
        break;
      }
    ++ages_[range];
  } else {
    ++ages_[kUnknownAge];
  }
  // Only dead-letter headers feed the reason and destination-queue tables. Each DLH peeled counts,
  // so a message with two counts twice and one with none adds nothing.
  peelHeaders(body, ReportMode::Detailed, [&](const PeeledHeader& h) {
    if (h.kind->strucId != "DLH ") return;
    ++reasons_[h.bytes.i32(dlh::Reason.offset, h.order)];
    ++queues_[shownName(h.bytes.sub(dlh::DestQName.offset, dlh::DestQName.width))];
  });
  ++kinds_[messageKindName(md, body, convert)];
}

void QueueStats::write(Sink& sink) const {
  std::string out = format("Messages: %ld, %llu bytes\n", count_, static_cast<unsigned long long>(bytes_));
  out += "Oldest put time: " + (oldest_ ? isoPutTime(oldest_->time) + " " + oldest_->label : "unknown") + "\n";
  out += "Youngest put time: " + (youngest_ ? isoPutTime(youngest_->time) + " " + youngest_->label : "unknown") + "\n";
  out += format("Backed out (BackoutCount above 0): %ld\n\n", backedOut_);
  // Every message adds one to kinds_, so this table needs no "(no descriptor)" row.
  writeTable(out, "Kind", textRows(kinds_, 0));
  writeTable(out, "Format", textRows(formats_, noDescriptor_));
  writeTable(out, "PutApplName", textRows(applications_, noDescriptor_));
  writeTable(out, "Persistence", numberRows(persistence_, noDescriptor_));
  writeTable(out, "Priority", numberRows(priority_, noDescriptor_));
  std::vector<std::pair<std::string, long>> reasons;
  for (const auto& [code, count] : byCount(reasons_))
    reasons.emplace_back(std::to_string(code) + " " + reasonOrFeedbackName(code), count);
  writeTable(out, "Dead-letter reason", reasons);
  writeTable(out, "Destination queue", textRows(queues_, 0));

  std::vector<std::pair<std::string, long>> bars;
  // When no message was counted, first stays at 65, past last. The loop below then adds no bars,
  // and the histogram is its title and an empty line.
  std::size_t first = sizes_.size(), last = 0;
  for (std::size_t i = 0; i < sizes_.size(); ++i)
    if (sizes_[i] > 0) {
      first = std::min(first, i);
      last = i;
    }
  // Ranges between the smallest and largest filled ones appear even when their count is zero.
  for (std::size_t i = first; i <= last && i < sizes_.size(); ++i) bars.emplace_back(sizeLabel(i), sizes_[i]);
  writeBars(out, "Size (bytes)", bars);
  bars.clear();
  // The age histogram always shows all seven ranges.
  for (std::size_t i = 0; i < ages_.size(); ++i) bars.emplace_back(kAgeLabels[i], ages_[i]);
  writeBars(out, "Age", bars);
  sink.write(out);
}

}  // namespace cap
