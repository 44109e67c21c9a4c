// The MQ message descriptor (MQMD), version 2 layout, 364 bytes.
//
// Capture files begin with it; the detailed report dumps it; siphon gets it
// with every message. Integers are 32-bit signed in the byte order of the
// machine that holds the record (little-endian here); character fields are
// fixed-width and not zero-terminated; byte fields hold raw bytes.
//
// OFFSET WIDTH FIELD             KIND        DUMP
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_view.h"

namespace cap {

constexpr std::size_t kMqmdLength = 364;
using Mqmd = std::array<std::uint8_t, kMqmdLength>;

enum class MdKind : std::uint8_t { Chars, Int, Bytes };
// How the MQMD dump shows a field: a signed decimal, a text right-aligned
// in as many columns as the field is wide, or a text left-aligned in 24
// columns between quotes.
enum class MdShow : std::uint8_t { Decimal, Right, Quoted };

struct MdField {
  const char* name;
  std::uint32_t offset;
  std::uint32_t width;
  MdKind kind;
  MdShow show;
  bool hexLine;  // followed by a line of hexadecimal digits
};

inline constexpr MdField kMqmdFields[] = {
    // clang-format off
    // name               off  wid  kind            dump             hex
    {"StrucId",             0,   4, MdKind::Chars, MdShow::Right,   false},
    {"Version",             4,   4, MdKind::Int,   MdShow::Decimal, false},
    {"Report",              8,   4, MdKind::Int,   MdShow::Decimal, false},
    {"MsgType",            12,   4, MdKind::Int,   MdShow::Decimal, false},
    {"Expiry",             16,   4, MdKind::Int,   MdShow::Decimal, false},
    {"Feedback",           20,   4, MdKind::Int,   MdShow::Decimal, false},
    {"Encoding",           24,   4, MdKind::Int,   MdShow::Decimal, false},
    {"CodedCharSetId",     28,   4, MdKind::Int,   MdShow::Decimal, false},
    {"Format",             32,   8, MdKind::Chars, MdShow::Right,   false},
    {"Priority",           40,   4, MdKind::Int,   MdShow::Decimal, false},
    {"Persistence",        44,   4, MdKind::Int,   MdShow::Decimal, false},
    {"MsgId",              48,  24, MdKind::Bytes, MdShow::Quoted,  true},
    {"CorrelId",           72,  24, MdKind::Bytes, MdShow::Quoted,  true},
    {"BackoutCount",       96,   4, MdKind::Int,   MdShow::Decimal, false},
    {"ReplyToQ",          100,  48, MdKind::Chars, MdShow::Right,   false},
    {"ReplyToQMgr",       148,  48, MdKind::Chars, MdShow::Right,   false},
    {"UserIdentifier",    196,  12, MdKind::Chars, MdShow::Right,   false},
    {"AccountingToken",   208,  32, MdKind::Bytes, MdShow::Right,   true},
    {"ApplIdentityData",  240,  32, MdKind::Chars, MdShow::Right,   true},
    {"PutApplType",       272,   4, MdKind::Int,   MdShow::Decimal, false},
    {"PutApplName",       276,  28, MdKind::Chars, MdShow::Right,   false},
    {"PutDate",           304,   8, MdKind::Chars, MdShow::Right,   false},
    {"PutTime",           312,   8, MdKind::Chars, MdShow::Right,   false},
    {"ApplOriginData",    320,   4, MdKind::Chars, MdShow::Right,   false},
    {"GroupId",           324,  24, MdKind::Bytes, MdShow::Quoted,  true},
    {"MsgSeqNumber",      348,   4, MdKind::Int,   MdShow::Decimal, false},
    {"Offset",            352,   4, MdKind::Int,   MdShow::Decimal, false},
    {"MsgFlags",          356,   4, MdKind::Int,   MdShow::Decimal, false},
    {"OriginalLength",    360,   4, MdKind::Int,   MdShow::Decimal, false},
    // clang-format on
};

// Whether `fields` start at 0, follow one another without gaps and add up
// to `length` bytes (the same proof for every table of this kind: the MQMD
// and the headers printed in its layout).
constexpr bool mdTilesExactly(std::span<const MdField> fields, std::uint32_t length) {
  std::uint32_t end = 0;
  for (const MdField& f : fields) {
    if (f.offset != end) return false;
    end += f.width;
  }
  return end == length;
}
static_assert(mdTilesExactly(kMqmdFields, kMqmdLength), "the MQMD table must cover 364 bytes without gaps");

// A version-1 MQMD is the first 324 bytes: the fields up to ApplOriginData.
constexpr std::size_t kMqmdV1Length = 324;
constexpr std::size_t kMqmdV1FieldCount = 24;
inline constexpr std::span<const MdField> kMqmdV1Fields =
    std::span<const MdField>(kMqmdFields).first(kMqmdV1FieldCount);
static_assert(mdTilesExactly(kMqmdV1Fields, kMqmdV1Length), "the version-1 MQMD fields must cover 324 bytes");

consteval const MdField& mdField(std::string_view name) {
  for (const MdField& f : kMqmdFields)
    if (name == f.name) return f;
  throw "no such MQMD field";  // a compile-time error
}

// The fields that the programs read or set by name.
namespace md {
inline constexpr const MdField& StrucId = mdField("StrucId");
inline constexpr const MdField& Version = mdField("Version");
inline constexpr const MdField& MsgType = mdField("MsgType");
inline constexpr const MdField& Expiry = mdField("Expiry");
inline constexpr const MdField& Encoding = mdField("Encoding");
inline constexpr const MdField& CodedCharSetId = mdField("CodedCharSetId");
inline constexpr const MdField& Format = mdField("Format");
inline constexpr const MdField& Priority = mdField("Priority");
inline constexpr const MdField& Persistence = mdField("Persistence");
inline constexpr const MdField& MsgId = mdField("MsgId");
inline constexpr const MdField& CorrelId = mdField("CorrelId");
inline constexpr const MdField& PutApplType = mdField("PutApplType");
inline constexpr const MdField& PutDate = mdField("PutDate");
inline constexpr const MdField& PutTime = mdField("PutTime");
inline constexpr const MdField& MsgSeqNumber = mdField("MsgSeqNumber");
inline constexpr const MdField& OriginalLength = mdField("OriginalLength");
}  // namespace md

inline ByteView mdView(const Mqmd& m) { return ByteView(m.data(), m.size()); }
inline ByteView mdBytes(const Mqmd& m, const MdField& f) { return mdView(m).sub(f.offset, f.width); }
inline std::int32_t mdInt(const Mqmd& m, const MdField& f) { return mdView(m).i32le(f.offset); }
void mdSetInt(Mqmd& m, const MdField& f, std::int32_t value);
void mdSetChars(Mqmd& m, const MdField& f, std::string_view text);  // padded with zero bytes
void mdSetBytes(Mqmd& m, const MdField& f, ByteView bytes);         // padded with zero bytes

// MQ's published default descriptor: StrucId "MD  ", Version 1, MsgType 8,
// Expiry -1, Encoding 546, Format eight spaces, Priority -1, Persistence 2,
// MsgSeqNumber 1, OriginalLength -1; every other field zero bytes.
Mqmd defaultDescriptor();

// A descriptor copied out of the first 364 bytes of `bytes`.
Mqmd descriptorFrom(ByteView bytes);

}  // namespace cap
