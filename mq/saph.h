// The R/3 link header MQSAPH that may stand in front of an IDoc.
//
// Layout (offsets from the header's start; integers 32-bit, read as they lie
// in memory, little-endian, with no byte-order repair):
//
//   off  width  field
//     0      4  StrucId "SAPH"
//     4      4  Version
//     8      4  StrucLength       the IDoc begins this many bytes in
//    12      4  Encoding of the data
//    16      4  CodedCharSetId of the data
//    20      8  Format of the data
//    28      4  Flags
//    32      3  R/3 client
//    35      1  R/3 language
//    36     48  R/3 host name
//    84     12  R/3 user
//    96      8  R/3 password      never printed, at most one asterisk
//   104      2  R/3 system number
//   106      2  (not printed)
//   108      -  the first byte behind a 108-byte header, shown as a dummy
#pragma once

#include <cstdint>
#include <string_view>

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// How a line of the header shows its field.
enum class SaphShow : std::uint8_t {
  Text,      // up to the width or the first zero byte, padded to the width
  Int,       // 32-bit signed, as it lies (little-endian), "%ld"
  Char,      // one byte as it lies, a zero byte included
  Password,  // never shown: one asterisk when set, padded to the width
  Hex8,      // one byte, "%02x"
};

struct SaphRow {
  const char* label;  // "  Structure Id    = "
  std::uint32_t offset;
  std::uint32_t width;
  SaphShow show;
};

inline constexpr SaphRow kSaphRows[] = {
    // clang-format off
    // label                     offset width show
    {"  Structure Id    = ",         0,   4, SaphShow::Text},
    {"  Struct. version = ",         4,   4, SaphShow::Int},
    {"  Struct. length  = ",         8,   4, SaphShow::Int},
    {"  Data encoding   = ",        12,   4, SaphShow::Int},
    {"  Data CCSID      = ",        16,   4, SaphShow::Int},
    {"  Message format  = ",        20,   8, SaphShow::Text},
    {"  Flags           = ",        28,   4, SaphShow::Int},
    {"  R/3 Client Id   = ",        32,   3, SaphShow::Text},
    {"  R/3 language    = ",        35,   1, SaphShow::Char},
    {"  R/3 host name   = ",        36,  48, SaphShow::Text},
    {"  R/3 user Id     = ",        84,  12, SaphShow::Text},
    {"  R/3 password    = ",        96,   8, SaphShow::Password},
    {"  R/3 systen no.  = ",       104,   2, SaphShow::Text},
    // 106..107 are not printed; the byte behind a 108-byte header is.
    {"  Dummy field     = ",       108,   1, SaphShow::Hex8},
    // clang-format on
};

constexpr bool saphRowsInOrder() {
  std::uint32_t end = 0;
  for (const SaphRow& row : kSaphRows) {
    if (row.offset < end || row.width == 0) return false;
    end = row.offset + row.width;
  }
  return end == 109;
}
static_assert(saphRowsInOrder(), "the MQSAPH rows must follow one another");

consteval const SaphRow& saphRow(std::string_view label) {
  for (const SaphRow& row : kSaphRows)
    if (std::string_view(row.label).find(label) != std::string_view::npos) return row;
  throw "no such MQSAPH field";  // a compile-time error
}

// Fields the IDoc engine reads as well.
namespace saph {
inline constexpr const SaphRow& Version = saphRow("Struct. version");
inline constexpr const SaphRow& StrucLength = saphRow("Struct. length");
}  // namespace saph

// Writes the header's fifteen lines to the report stream and flushes it.
// `header` runs from the "SAPH" to the end of the message.
void printSAPH(const Report& r, ByteView header);

}  // namespace cap
