/*
 * Maintains one queue's delivery order in two views that placed, left and fill change together:
 * rank_ maps each placed name to its rank, and order_ holds the same rank-name pairs sorted. Names
 * from the watch or a listing wait in waiting_ until fill reads their descriptors. A name this
 * connection published is placed at once and kept in ours_, so the watch's first report of it is
 * absorbed.
 */
#include "localqm/queue_index.h"

#include <vector>

#include "base/byte_view.h"
#include "mq/mqmd.h"
#include "platform/files.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

constexpr std::int64_t kMicrosecondsPerTenth = 100000;

// The rank of the file's descriptor; a body alone is priority 0.
int readRank(const fs::FileHandle& file) {
  std::uint8_t head[kMqmdLength];
  std::size_t got = 0;
  // A failed or short read, or bytes not starting with "MD", ranks as priority 0, which is rank 9.
  if (!fs::readAt(file, 0, head, sizeof head, got).ok()) return rankOfPriority(0);
  ByteView view(head, got);
  if (got < kMqmdLength || !view.startsWith("MD")) return rankOfPriority(0);
  return rankOfPriority(view.i32le(md::Priority.offset));
}

}  // namespace

int rankOfPriority(std::int32_t priority) {
  if (priority < 0) priority = 0;
  if (priority > 9) priority = 9;
  return 9 - priority;
}

std::optional<std::int64_t> generatedNameMicroseconds(const std::string& name) {
  if (name.size() != 24 && name.size() != 27) return std::nullopt;
  // Compares from offset 20, after the digits, against the suffix the length implies: 24 is 20
  // plus ".CAP", and 27 is 20 plus ".np.CAP".
  if (name.compare(20, std::string::npos, name.size() == 24 ? ".CAP" : ".np.CAP") != 0) return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    // Beyond what 63 bits hold no clock reaches: not a time.
    if (v > (INT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + (name[i] - '0');
  }
  return v;
}

std::int32_t remainingExpiry(std::int32_t expiry, std::int64_t acceptedMicros, std::int64_t nowMicros) {
  if (expiry < 0) return expiry;
  const std::int64_t elapsed = nowMicros > acceptedMicros ? nowMicros - acceptedMicros : 0;
  const std::int64_t left = static_cast<std::int64_t>(expiry) * kMicrosecondsPerTenth - elapsed;
  if (left <= 0) return 0;
  // Rounds up: 150000 microseconds left is 1.5 tenths and gives 2, so a message with any time left
  // never reports 0.
  return static_cast<std::int32_t>((left + kMicrosecondsPerTenth - 1) / kMicrosecondsPerTenth);
}

void QueueIndex::arrived(const std::string& name) {
  if (ours_.erase(name)) return;  // placed when it was published
  left(name);                     // a name given to another file: read anew
  waiting_.insert(name);
}

void QueueIndex::placed(const std::string& name, int rank) {
  left(name);
  rank_[name] = rank;
  order_.insert(Place{rank, name});
  ours_.insert(name);
}

void QueueIndex::left(const std::string& name) {
  waiting_.erase(name);
  ours_.erase(name);
  auto it = rank_.find(name);
  if (it == rank_.end()) return;
  // order_ is keyed by rank and then name, so the rank stored in rank_ is needed to find the
  // entry.
  order_.erase(Place{it->second, name});
  rank_.erase(it);
}

void QueueIndex::listed(const std::set<std::string>& names) {
  std::vector<std::string> gone;
  for (const auto& [name, rank] : rank_)
    if (!names.count(name)) gone.push_back(name);
  for (const std::string& name : gone) left(name);
  // ours_ is cleared because the listing already accounts for those names; a later arrived() for
  // one of them reads its file anew.
  waiting_.clear();
  ours_.clear();
  for (const std::string& name : names)
    if (!rank_.count(name)) waiting_.insert(name);
}

void QueueIndex::fill(const fs::Directory& queue) {
  for (const std::string& name : waiting_) {
    fs::FileHandle file;
    fs::Status s = fs::openFileAt(queue, name, fs::Access::Read, file);
    if (s.missing()) continue;
    int rank = s.ok() ? readRank(file) : rankOfPriority(0);
    rank_[name] = rank;
    order_.insert(Place{rank, name});
  }
  waiting_.clear();
}

std::optional<Place> QueueIndex::placeOf(const std::string& name) const {
  auto it = rank_.find(name);
  if (it == rank_.end()) return std::nullopt;
  return Place{it->second, name};
}

}  // namespace cap::localqm
