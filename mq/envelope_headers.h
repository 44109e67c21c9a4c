// The MQ headers that wrap a message on its way, in front of the body and
// in front of any MQRFH or MQIIH: the dead-letter header (MQDLH) that a
// queue manager or channel puts in front of a message it cannot deliver,
// the transmission-queue header (MQXQH) with the original descriptor of a
// message on its way to another queue manager, and the descriptor extension
// (MQMDE) that carries the version-2 descriptor fields behind a version-1
// descriptor. Each is recognised by its StrucId, as MQRFH is, and may stand
// in front of another in any order.
//
// MQDLH (172 bytes), MQXQH (428 bytes) and MQMDE (StrucLength, 72 bytes)
// are the tables below; the MQXQH's MsgDesc is a version-1 MQMD (324 bytes)
// at offset 104. Integers are 32-bit in the byte order of the machine that
// wrote the header: the Version word tells which, since it reads right in
// only one of the two orders, and every integer is read in that order.
//
// With -d the detailed report prints each header in the MQMD dump's layout:
// a heading line, one line per field and an empty line. Every report, in
// every mode, shows why a dead letter is there:
//   "Dead-letter reason %ld %s: destination queue %s at queue manager %s\n"
// (the reason code, its published name or "(no name)", and the two names
// without trailing blanks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_view.h"
#include "base/record_layout.h"
#include "base/report.h"
#include "mq/mq_headers.h"
#include "mq/mqmd.h"

namespace cap {

inline constexpr std::uint32_t kDlhLength = 172;
inline constexpr std::uint32_t kXqhLength = 428;
inline constexpr std::uint32_t kMdeLength = 72;  // version 2, the only one

inline constexpr FieldRow kDlhFields[] = {
    // clang-format off
    // name               off  wid  kind          suffix
    {"StrucId",             0,   4, Show::Text,    nullptr},
    {"Version",             4,   4, Show::Dec32,   nullptr},
    {"Reason",              8,   4, Show::Dec32,   nullptr},
    {"DestQName",          12,  48, Show::Text,    nullptr},
    {"DestQMgrName",       60,  48, Show::Text,    nullptr},
    {"Encoding",          108,   4, Show::Dec32,   nullptr},
    {"CodedCharSetId",    112,   4, Show::Dec32,   nullptr},
    {"Format",            116,   8, Show::Text,    nullptr},
    {"PutApplType",       124,   4, Show::Dec32,   nullptr},
    {"PutApplName",       128,  28, Show::Text,    nullptr},
    {"PutDate",           156,   8, Show::Text,    nullptr},
    {"PutTime",           164,   8, Show::Text,    nullptr},
    // clang-format on
};
static_assert(tilesExactly(kDlhFields, kDlhLength), "the MQDLH table must cover 172 bytes");

// The MQXQH up to its MsgDesc, which follows at offset 104.
inline constexpr FieldRow kXqhFields[] = {
    // clang-format off
    // name               off  wid  kind          suffix
    {"StrucId",             0,   4, Show::Text,    nullptr},
    {"Version",             4,   4, Show::Dec32,   nullptr},
    {"RemoteQName",         8,  48, Show::Text,    nullptr},
    {"RemoteQMgrName",     56,  48, Show::Text,    nullptr},
    // clang-format on
};
inline constexpr std::uint32_t kXqhMsgDescOffset = 104;
static_assert(tilesExactly(kXqhFields, kXqhMsgDescOffset), "the MQXQH table must cover the bytes before MsgDesc");
static_assert(kXqhMsgDescOffset + kMqmdV1Length == kXqhLength, "MsgDesc is a version-1 MQMD and ends the MQXQH");

inline constexpr FieldRow kMdeFields[] = {
    // clang-format off
    // name               off  wid  kind          suffix
    {"StrucId",             0,   4, Show::Text,    nullptr},
    {"Version",             4,   4, Show::Dec32,   nullptr},
    {"StrucLength",         8,   4, Show::Dec32,   nullptr},
    {"Encoding",           12,   4, Show::Dec32,   nullptr},
    {"CodedCharSetId",     16,   4, Show::Dec32,   nullptr},
    {"Format",             20,   8, Show::Text,    nullptr},
    {"Flags",              28,   4, Show::Dec32,   nullptr},
    {"GroupId",            32,  24, Show::Id,      nullptr},
    {"MsgSeqNumber",       56,   4, Show::Dec32,   nullptr},
    {"Offset",             60,   4, Show::Dec32,   nullptr},
    {"MsgFlags",           64,   4, Show::Dec32,   nullptr},
    {"OriginalLength",     68,   4, Show::Dec32,   nullptr},
    // clang-format on
};
static_assert(tilesExactly(kMdeFields, kMdeLength), "the MQMDE table must cover 72 bytes");

// The fields that the dead-letter line, the selection, the statistics and
// the display of other character sets read by themselves.
namespace dlh {
inline constexpr const FieldRow& Reason = rowNamed(kDlhFields, "Reason");
inline constexpr const FieldRow& DestQName = rowNamed(kDlhFields, "DestQName");
inline constexpr const FieldRow& DestQMgrName = rowNamed(kDlhFields, "DestQMgrName");
inline constexpr const FieldRow& Encoding = rowNamed(kDlhFields, "Encoding");
inline constexpr const FieldRow& CodedCharSetId = rowNamed(kDlhFields, "CodedCharSetId");
}  // namespace dlh
namespace mde {
inline constexpr const FieldRow& Encoding = rowNamed(kMdeFields, "Encoding");
inline constexpr const FieldRow& CodedCharSetId = rowNamed(kMdeFields, "CodedCharSetId");
}  // namespace mde

// One kind of wrapping header.
struct EnvelopeKind {
  std::string_view strucId;
  const char* heading;   // the first line of its -d dump
  std::int32_t version;  // the only version there is
  std::uint32_t length;  // the fixed length, or the least StrucLength
  bool strucLength;      // its own StrucLength word says how long it is
  RecordLayout layout;   // its fields, in the dump look
  bool msgDesc;          // a version-1 MQMD follows its fields (MQXQH)
};

// The kind of the header at the front of `bytes`, by its StrucId, or null.
const EnvelopeKind* envelopeAt(ByteView bytes);

// Checks the header of kind `kind` at the front of `header` (which runs to
// the end of the message): its length and the byte order of its integers,
// those of an MQXQH's MsgDesc included. Length 0 when it cannot be right: a
// Version that reads right in neither byte order, a header that the
// message cuts short, or a StrucLength shorter than the header's fields or
// longer than the message.
HeaderShape checkEnvelope(ByteView header, const EnvelopeKind& kind);

// The -d dump of a header: its heading, its field lines, for an MQXQH the
// version-1 fields of its MsgDesc, and an empty line; integers read in
// `order`.
void printEnvelope(const Report& r, const EnvelopeKind& kind, ByteView header, ByteOrder order);

// The line that says why a dead letter is there, for an MQDLH whose
// integers are in `order`.
std::string deadLetterReasonLine(ByteView dlh, ByteOrder order);

}  // namespace cap
