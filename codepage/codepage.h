// Character sets by their IBM CCSID, and the one converter between them.
//
// MQ names a message's character set by a CCSID (500 for international
// EBCDIC, 1208 for UTF-8, 1200 for UTF-16 ...); the system's iconv knows the
// same sets by other names. The table in codepage.cc joins the two, and says
// for each single-byte set which ASCII-based single-byte set holds the same
// repertoire (EBCDIC 500 and ISO 8859-1; EBCDIC 1140 with the euro sign and
// ISO 8859-15), which the reports use to show a body in place.
//
// The UTF-16 sets (1200, 13488, 17584) carry their byte order in the MQ
// Encoding of the data: MQENC_INTEGER_REVERSED is little-endian, anything
// else big-endian. EBCDIC new line (X'15') becomes line feed wherever EBCDIC
// is converted to a set that is not EBCDIC, as MQ's conversion does by
// default (its ConvEBCDICNewline attribute at NL_TO_LF).
//
// The converter reads its input only through a ByteView and writes only
// into the string it returns; it never throws (memory that cannot be had is
// an outcome) and never writes to a console.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_view.h"

namespace cap::codepage {

enum class Family : std::uint8_t {
  Ascii,   // one byte per character, ASCII in 0x00-0x7F
  Ebcdic,  // one byte per character, EBCDIC
  Multi,   // more than one byte for some characters (UTF-8, the double-byte sets)
  Utf16,   // two or four bytes, in the byte order of the data's Encoding
};

struct CodePage {
  std::int32_t ccsid;
  std::string_view iconvName;  // for Utf16 the big-endian name; see iconvNameOf
  Family family;
  // The single-byte ASCII-based set with the same repertoire, as a CCSID
  // (0 for the multi-byte sets).
  std::int32_t display;
};

// The set of a CCSID, or null for one this system does not know.
const CodePage* codePage(std::int32_t ccsid);

// The iconv name of `page` for data in MQ Encoding `encoding`.
std::string_view iconvNameOf(const CodePage& page, std::int32_t encoding);

enum class Outcome : std::uint8_t {
  Ok,
  UnknownSource,  // the source CCSID is not known (or iconv lacks it)
  UnknownTarget,  // the target CCSID is not known (or iconv lacks it)
  BadBytes,       // a byte sequence that is not a character of the source, or a
                  // character the target cannot hold
  NoMemory,
};

struct Conversion {
  Outcome outcome = Outcome::Ok;
  std::string bytes;  // the converted data, when Ok
};

// Converts `in` from one character set to another. Encodings matter only
// for the UTF-16 sets. Converting a set into itself in the same byte order
// returns the bytes unchanged, without looking at them.
Conversion convert(ByteView in, std::int32_t fromCcsid, std::int32_t fromEncoding, std::int32_t toCcsid,
                   std::int32_t toEncoding);

// The same for display: a sequence that does not convert becomes "?" and
// the conversion goes on one byte later. The target is UTF-8.
Conversion convertForDisplay(ByteView in, std::int32_t fromCcsid, std::int32_t fromEncoding);

// A byte-for-byte map from a single-byte set into its display set: the
// byte of the same character, "?" for a character the display set lacks,
// line feed for EBCDIC new line.
struct ByteMap {
  std::int32_t display = 0;  // the CCSID of the bytes it maps to
  std::array<std::uint8_t, 256> to{};
};

// The map of a single-byte set, or null for a set that is not single-byte
// or not known. Built once per set and kept for the life of the process.
const ByteMap* displayMap(std::int32_t ccsid);

// Each byte of a single-byte set as UTF-8 (a control byte as itself), or
// null for a set that is not single-byte or not known. Kept as displayMap's.
struct Utf8Map {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
  std::string_view of(std::uint8_t b) const { return std::string_view(bytes[b].data(), length[b]); }
};
const Utf8Map* utf8Map(std::int32_t ccsid);

}  // namespace cap::codepage
