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
#include "base/record_layout.h"
#include "base/report.h"

namespace cap {

// The block's lines: "  " and the name in 16 columns, "= " and the value.
inline constexpr FieldRow kSaphRows[] = {
    // clang-format off
    // name              offset width kind          suffix
    {"Structure Id",          0,   4, Show::Text,   nullptr},
    {"Struct. version",       4,   4, Show::Dec32,  nullptr},
    {"Struct. length",        8,   4, Show::Dec32,  nullptr},
    {"Data encoding",        12,   4, Show::Dec32,  nullptr},
    {"Data CCSID",           16,   4, Show::Dec32,  nullptr},
    {"Message format",       20,   8, Show::Text,   nullptr},
    {"Flags",                28,   4, Show::Dec32,  nullptr},
    {"R/3 Client Id",        32,   3, Show::Text,   nullptr},
    {"R/3 language",         35,   1, Show::Char,   nullptr},
    {"R/3 host name",        36,  48, Show::Text,   nullptr},
    {"R/3 user Id",          84,  12, Show::Text,   nullptr},
    {"R/3 password",         96,   8, Show::Secret, nullptr},
    {"R/3 systen no.",      104,   2, Show::Text,   nullptr},
    {"",                    106,   2, Show::Gap,    nullptr},
    // The byte behind a 108-byte header.
    {"Dummy field",         108,   1, Show::Hex8,   nullptr},
    // clang-format on
};
static_assert(tilesExactly(kSaphRows, 109), "the MQSAPH rows must follow one another");
inline constexpr RecordLayout kSaph{kSaphRows, 109, Look::Labelled};

// Fields the IDoc engine reads as well.
namespace saph {
inline constexpr const FieldRow& Version = rowNamed(kSaphRows, "Struct. version");
inline constexpr const FieldRow& StrucLength = rowNamed(kSaphRows, "Struct. length");
}  // namespace saph

// Writes the header's fifteen lines to the report stream and flushes it.
// `header` runs from the "SAPH" to the end of the message.
void printSAPH(const Report& r, ByteView header);

}  // namespace cap
