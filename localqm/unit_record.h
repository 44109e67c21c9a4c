// A unit of work's commit record: what its commit publishes and removes,
// made durable before any of it is done, so that a commit interrupted at
// any step is finished by whoever comes next. Part of the queue store;
// what a crash leaves at each step is written down at the top of
// queue_store.cc.
//
// The record is a text file QMGR/.u<owner>.<unit> (a unit may span
// queues), names written in hexadecimal so that any byte may stand in
// them:
//   unit persistent|transient
//   P <queue> <file>    a put's file in the queue's work directory
//   G <queue> <file>    a claimed message in the queue's work directory
//   end <number of P and G lines>
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_view.h"
#include "localqm/queue_store.h"
#include "platform/directory.h"
#include "platform/status.h"

namespace cap::localqm {

struct UnitEntry {
  enum class Kind { Publish, Remove } kind = Kind::Publish;
  std::string queue;
  std::string file;  // its name in the owner's work directory of the queue
};

struct UnitRecord {
  bool persistent = false;  // synced at every step
  std::vector<UnitEntry> entries;
};

// The record's file name for unit `unit` of `owner`, and the owner a
// record's file name names (none for any other name: only a name of
// exactly that shape, ".u", an owner token, "." and 16 hexadecimal digits,
// is a record).
std::string recordName(const std::string& owner, std::uint64_t unit);
std::optional<std::string> recordOwner(const std::string& name);

std::string encodeRecord(const UnitRecord& record);
// None unless the bytes are a whole record: the first line, the lines,
// each naming a file of a queue once, and the end line counting them, with
// nothing after it but zero bytes. Every name is a plain name that stays
// in its folder: a queue's one MQOPEN takes (at most 48 bytes, not
// beginning with "."), a file's at most 255 bytes, not "." or "..";
// neither holds "/" or a zero byte.
std::optional<UnitRecord> decodeRecord(ByteView bytes);

// Creates the record `name` in the queue manager's directory `qm` and
// makes it durable (for a persistent unit: the file and the directory
// synced). A name that is taken is never opened (EEXIST). `made` tells
// whether the file was created (it stays when a later step fails).
platform::Status writeRecord(const platform::Directory& qm, const std::string& name, const UnitRecord& record,
                             bool& made);
// Reads a record; EBADMSG when the file is not a whole record, and as an
// open of the queue manager's own file (failure.h) when it is not a
// regular file.
platform::Status readRecord(const platform::Directory& qm, const std::string& name, UnitRecord& record);

// Carries a recorded unit of `owner` out: its puts published, its claims
// removed. Acts only on files still in the work directories, so that doing
// it again changes nothing. `queues` holds the queues already known;
// others are opened from `qm` and added.
platform::Status carryOut(const platform::Directory& qm, const std::string& owner, const UnitRecord& record,
                          QueueMap& queues);

}  // namespace cap::localqm
