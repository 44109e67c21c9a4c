// The MQ message descriptor (MQMD), version 2 layout, 364 bytes.
//
// Capture files begin with it; the detailed report dumps it; siphon gets it
// with every message. Integers are 32-bit signed in the byte order of the
// machine that holds the record (little-endian here); character fields are
// fixed-width and not zero-terminated; byte fields hold raw bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_view.h"
#include "base/record_layout.h"

namespace cap {

constexpr std::size_t kMqmdLength = 364;
using Mqmd = std::array<std::uint8_t, kMqmdLength>;

// How the dump shows each kind: Dec32 a signed decimal, Text right-aligned
// in as many columns as the field is wide, Id left-aligned in 24 columns
// between quotes; an Id or TextHex field is followed by a line of
// hexadecimal digits.
inline constexpr FieldRow kMqmdFields[] = {
    // clang-format off
    // name               off  wid  kind          suffix
    {"StrucId",             0,   4, Show::Text,    nullptr},
    {"Version",             4,   4, Show::Dec32,   nullptr},
    {"Report",              8,   4, Show::Dec32,   nullptr},
    {"MsgType",            12,   4, Show::Dec32,   nullptr},
    {"Expiry",             16,   4, Show::Dec32,   nullptr},
    {"Feedback",           20,   4, Show::Dec32,   nullptr},
    {"Encoding",           24,   4, Show::Dec32,   nullptr},
    {"CodedCharSetId",     28,   4, Show::Dec32,   nullptr},
    {"Format",             32,   8, Show::Text,    nullptr},
    {"Priority",           40,   4, Show::Dec32,   nullptr},
    {"Persistence",        44,   4, Show::Dec32,   nullptr},
    {"MsgId",              48,  24, Show::Id,      nullptr},
    {"CorrelId",           72,  24, Show::Id,      nullptr},
    {"BackoutCount",       96,   4, Show::Dec32,   nullptr},
    {"ReplyToQ",          100,  48, Show::Text,    nullptr},
    {"ReplyToQMgr",       148,  48, Show::Text,    nullptr},
    {"UserIdentifier",    196,  12, Show::Text,    nullptr},
    {"AccountingToken",   208,  32, Show::TextHex, nullptr},
    {"ApplIdentityData",  240,  32, Show::TextHex, nullptr},
    {"PutApplType",       272,   4, Show::Dec32,   nullptr},
    {"PutApplName",       276,  28, Show::Text,    nullptr},
    {"PutDate",           304,   8, Show::Text,    nullptr},
    {"PutTime",           312,   8, Show::Text,    nullptr},
    {"ApplOriginData",    320,   4, Show::Text,    nullptr},
    {"GroupId",           324,  24, Show::Id,      nullptr},
    {"MsgSeqNumber",      348,   4, Show::Dec32,   nullptr},
    {"Offset",            352,   4, Show::Dec32,   nullptr},
    {"MsgFlags",          356,   4, Show::Dec32,   nullptr},
    {"OriginalLength",    360,   4, Show::Dec32,   nullptr},
    // clang-format on
};
static_assert(tilesExactly(kMqmdFields, kMqmdLength), "the MQMD table must cover 364 bytes without gaps");
inline constexpr RecordLayout kMqmd{kMqmdFields, kMqmdLength, Look::Dump};

// A version-1 MQMD is the first 324 bytes: the fields up to ApplOriginData.
constexpr std::size_t kMqmdV1Length = 324;
constexpr std::size_t kMqmdV1FieldCount = 24;
inline constexpr RecordLayout kMqmdV1{std::span<const FieldRow>(kMqmdFields).first(kMqmdV1FieldCount), kMqmdV1Length,
                                      Look::Dump};
static_assert(tilesExactly(kMqmdV1.rows, kMqmdV1Length), "the version-1 MQMD fields must cover 324 bytes");

consteval const FieldRow& mdField(std::string_view name) { return rowNamed(kMqmdFields, name); }

// The fields that the programs read or set by name.
namespace md {
inline constexpr const FieldRow& StrucId = mdField("StrucId");
inline constexpr const FieldRow& Version = mdField("Version");
inline constexpr const FieldRow& MsgType = mdField("MsgType");
inline constexpr const FieldRow& Expiry = mdField("Expiry");
inline constexpr const FieldRow& Encoding = mdField("Encoding");
inline constexpr const FieldRow& CodedCharSetId = mdField("CodedCharSetId");
inline constexpr const FieldRow& Format = mdField("Format");
inline constexpr const FieldRow& Priority = mdField("Priority");
inline constexpr const FieldRow& Persistence = mdField("Persistence");
inline constexpr const FieldRow& MsgId = mdField("MsgId");
inline constexpr const FieldRow& CorrelId = mdField("CorrelId");
inline constexpr const FieldRow& PutApplType = mdField("PutApplType");
inline constexpr const FieldRow& PutDate = mdField("PutDate");
inline constexpr const FieldRow& PutTime = mdField("PutTime");
inline constexpr const FieldRow& MsgSeqNumber = mdField("MsgSeqNumber");
inline constexpr const FieldRow& OriginalLength = mdField("OriginalLength");
}  // namespace md

inline ByteView mdView(const Mqmd& m) { return ByteView(m.data(), m.size()); }
inline ByteView mdBytes(const Mqmd& m, const FieldRow& f) { return mdView(m).sub(f.offset, f.width); }
inline std::int32_t mdInt(const Mqmd& m, const FieldRow& f) { return mdView(m).i32le(f.offset); }
void mdSetInt(Mqmd& m, const FieldRow& f, std::int32_t value);
// A fixed-width MQ name field (a queue, a queue manager, an application) as
// text: up to its first zero byte, without trailing blanks.
std::string nameText(ByteView field);
void mdSetChars(Mqmd& m, const FieldRow& f, std::string_view text);  // padded with zero bytes
void mdSetBytes(Mqmd& m, const FieldRow& f, ByteView bytes);         // padded with zero bytes

// MQ's published default descriptor: StrucId "MD  ", Version 1, MsgType 8,
// Expiry -1, Encoding 546, Format eight spaces, Priority -1, Persistence 2,
// MsgSeqNumber 1, OriginalLength -1; every other field zero bytes.
Mqmd defaultDescriptor();

// A descriptor copied out of the first 364 bytes of `bytes`.
Mqmd descriptorFrom(ByteView bytes);

}  // namespace cap
