// The delivery order of one queue, kept in memory: MQ's priority order
// (the highest Priority first, first in first out within a priority; in a
// priority, names sort as the queue manager generates them, so a later put
// sorts after an earlier one). Each message's descriptor is read once, when
// its name first shows up; the directory watch keeps the index current, so
// a get finds the next message without reading the queue again.
//
// Also the lifetime of a message: Expiry counts tenths of a second from the
// moment this queue manager accepted the message. A generated name holds
// that moment (the wall clock in microseconds when the message was
// published into the queue); a file copied in by hand was accepted when the
// file was made in the queue's file system (its birth time, where the file
// system records one; its status change time otherwise).
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/directory.h"

namespace cap::localqm {

// Where a message stands in delivery order: by rank (9 less its priority,
// so that the highest priority comes first), then by name.
struct Place {
  int rank = 0;
  std::string name;
  auto operator<=>(const Place&) const = default;
};

// The rank of a descriptor's Priority: a value above 9 takes the place of
// 9, one below 0 (as the queue: -1) the place of 0.
int rankOfPriority(std::int32_t priority);

// The wall-clock microsecond a name the queue manager generated holds
// ("<20 digits>.CAP", or "<20 digits>.np.CAP" for a non-persistent
// message); none for any other name.
std::optional<std::int64_t> generatedNameMicroseconds(const std::string& name);

// The Expiry a message has left at `nowMicros`, in tenths of a second,
// rounded up: `expiry` itself when it is unlimited (negative), 0 once the
// lifetime has run out. A time of acceptance in the future (a clock set
// back) counts as now.
std::int32_t remainingExpiry(std::int32_t expiry, std::int64_t acceptedMicros, std::int64_t nowMicros);

class QueueIndex {
 public:
  // A message name that arrived in the queue: placed at the next fill.
  void arrived(const std::string& name);
  // A message this connection published under `name`, whose rank it
  // knows: placed now, and not read again when the watch reports it.
  void placed(const std::string& name, int rank);
  // A name that left the queue.
  void left(const std::string& name);
  // After the queue was listed anew: keeps what is known of the names
  // still there, forgets the others and places the new ones at the next
  // fill.
  void listed(const std::set<std::string>& names);
  // Reads the descriptor of every name not yet placed (only its first
  // bytes). A name whose file is gone is dropped; a file that cannot be
  // read takes the place of priority 0 (the get finds out what it is).
  void fill(const platform::Directory& queue);

  const std::set<Place>& order() const { return order_; }
  // The place of a message name, when it is placed.
  std::optional<Place> placeOf(const std::string& name) const;

 private:
  std::map<std::string, int> rank_;  // the placed names
  std::set<Place> order_;
  std::set<std::string> waiting_;  // names to be placed
  std::set<std::string> ours_;     // placed by placed(), not yet reported
};

}  // namespace cap::localqm
