// The MQ headers that may stand in front of a message body (MQRFH, MQIIH):
// their layouts, and the check that finds each one's length and the byte
// order of its integers before the reports look behind it.
//
// MQRFH (offsets from "RFH "):
//   OFFSET WIDTH FIELD
//   0      4     StrucId          "RFH "
//   4      4     Version          2: name/value items; anything else: version 1
//   8      4     StrucLength      header, fixed part and name/value data
//   12     4     Encoding         bit 28 set: written on a big-endian machine
//   16     4     CodedCharSetId   of the data behind the header
//   20     8     Format           of the data behind the header
//   28     4     Flags
//   32     4     NameValueCCSID   version 2 only
//   -- version 2: items from 36 up to StrucLength, each a 4-byte
//      NameValueLength and that many bytes of NameValueData
//
// MQIIH (84 bytes): the table below. A Version that does not read 2 marks a
// header from a machine of the other byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_view.h"
#include "base/record_layout.h"

namespace cap {

inline constexpr std::uint32_t kRfhV1FixedLength = 32;  // MQRFH up to Flags
inline constexpr std::uint32_t kRfhV2FixedLength = 36;  // and NameValueCCSID
inline constexpr std::uint32_t kIihLength = 84;         // MQIIH

inline constexpr FieldRow kRfhRows[] = {
    // clang-format off
    // name              offset width show           suffix
    {"StructId",              0,  4, Show::Text,    " Structure identifier"},
    {"Version",               4,  4, Show::Dec32,   " Structure version number"},
    {"StrucLength",           8,  4, Show::Dec32,   " Length of MQRFH structure and associated option data "},
    {"Encoding",             12,  4, Show::Hex32w4, " Encoding of the data following the MQRFH"},
    {"CodedCharSetId",       16,  4, Show::Hex32w8, " Character-set identifier of the data following the MQRFH"},
    {"Format",               20,  8, Show::Text,    " Format name of the data following the MQRFH"},
    {"Flags",                28,  4, Show::Hex32w4, " General flags"},
    {"NameValueCCSID",       32,  4, Show::Hex32w8, " Character set identifier of NameValueData"},
    // clang-format on
};
static_assert(tilesExactly(kRfhRows, kRfhV2FixedLength));

inline constexpr FieldRow kIihRows[] = {
    // clang-format off
    // name             offset width show           suffix
    {"StructId",            0,  4, Show::Text,     " Structure identifier"},
    {"Version",             4,  4, Show::Dec32,    " Structure version number"},
    {"StrucLength",         8,  4, Show::Dec32,    " Length of MQIIH structure and associated option data "},
    {"Encoding",           12,  4, Show::Hex32w4,  " Reserved "},
    {"CodedCharSetId",     16,  4, Show::Hex32w8,  " Reserved "},
    {"Format",             20,  8, Show::Text,     " MQ format name "},
    {"Flags",              28,  4, Show::Hex32w4,  " Reserved "},
    {"LTermOverride",      32,  8, Show::Text,     " Logical terminal override "},
    {"MFSMapName",         40,  8, Show::Text,     " Message format services map name "},
    {"ReplyToFormat",      48,  8, Show::Text,     " MQ format name of reply message "},
    {"Authenticator",      56,  8, Show::Secret,   " RACF password or passticket "},
    {"TranInstanceId",     64, 16, Show::Text,     " Transaction instance identifier "},
    {"",                   64, 16, Show::HexBytes, ""},
    {"TranState",          80,  1, Show::Hex8,     " Transaction state "},
    {"CommitMode",         81,  1, Show::Hex8,     " Commit mode "},
    {"SecurityScope",      82,  1, Show::Hex8,     " Security scope "},
    {"Reserved",           83,  1, Show::Hex8,     " Reserved "},
    // clang-format on
};
static_assert(tilesExactly(kIihRows, kIihLength));

// The fields that the checks and the printers read by themselves.
namespace rfh {
inline constexpr const FieldRow& Version = rowNamed(kRfhRows, "Version");
inline constexpr const FieldRow& StrucLength = rowNamed(kRfhRows, "StrucLength");
inline constexpr const FieldRow& Encoding = rowNamed(kRfhRows, "Encoding");
inline constexpr std::int32_t kVersion2 = 2;
// Encoding bit of a header written on a big-endian machine.
inline constexpr std::uint32_t kBigEndianEncoding = 0x10000000;
}  // namespace rfh
namespace iih {
inline constexpr const FieldRow& Version = rowNamed(kIihRows, "Version");
inline constexpr const FieldRow& StrucLength = rowNamed(kIihRows, "StrucLength");
inline constexpr std::int32_t kVersion2 = 2;
}  // namespace iih

// What the check of a header found: its length, 0 when its length words
// cannot be right, and the byte order its integers were written in.
struct HeaderShape {
  std::size_t length = 0;
  ByteOrder order = ByteOrder::Little;
};

// Checks the MQRFH at the front of `header` (which runs to the end of the
// message): its integers are big-endian when its Encoding word, read as it
// lies, has the big-endian bit set. Length 0 when StrucLength is shorter
// than the fixed part or longer than the message.
HeaderShape checkRfh(ByteView header);

// The same for an MQIIH: length 0 when StrucLength cannot be right.
HeaderShape checkIih(ByteView header);

}  // namespace cap
