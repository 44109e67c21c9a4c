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

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// Offsets the IDoc engine reads as well.
constexpr std::size_t kSaphVersionOffset = 4;
constexpr std::size_t kSaphLengthOffset = 8;

// Writes the header's fifteen lines to the report stream and flushes it.
// `header` runs from the "SAPH" to the end of the message.
void printSAPH(const Report& r, ByteView header);

}  // namespace cap
