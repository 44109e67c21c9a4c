// The descriptor of a message file that holds a body alone (copied into a
// queue by hand): the values a queue manager gives a put with the default
// descriptor, and what the file itself tells (its modification time, its
// identity). Every process derives the same descriptor for the same file,
// so nothing about it is stored until a backout rewrite writes it down.
#pragma once

#include <cstdint>

#include "mq/mqmd.h"
#include "platform/files.h"

namespace cap::localqm {

// Priority 0, Persistence 0, CodedCharSetId 1208, Encoding 546, Format
// blank, no context (PutApplType 0, blank names), PutDate and PutTime the
// file's modification time in UTC, and a MsgId derived from the file's
// device, inode and modification time: "LQF" and a zero byte, then the
// device's low 32 bits, the inode (64 bits) and the modification time in
// nanoseconds (64 bits), little-endian. A claim or a give-back renames
// the file and keeps all three; a backout rewrite, which makes a new
// file, writes this descriptor into it.
Mqmd copiedInDescriptor(const platform::FileInfo& file);

// "YYYYMMDD" and "HHMMSSTH" of a wall-clock time in nanoseconds, in UTC.
struct PutStamp {
  char date[8];
  char time[8];
};
PutStamp putStampOf(std::int64_t nanoseconds);

}  // namespace cap::localqm
