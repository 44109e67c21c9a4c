// The point-of-sale transaction log: the formatter, and its pattern search
// and its three field decoders, exposed for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// Prints every record of a transaction log.
void formatPOSLog(const Report& r, ByteView body);

// The record buffer that each record is copied into; a longer record keeps
// its first kPosRecordBuffer bytes.
inline constexpr std::size_t kPosRecordBuffer = 4096;

// The first of the `count` positions start, start + 1, ... of `bytes` at
// which `pattern` stands, or ByteView::npos when `count` is 0 or less or no
// position matches. A match may run past the last position counted but never
// past the end of `bytes` (the bytes behind it read as zero bytes, which no
// pattern character matches). `pattern` holds no zero byte.
std::size_t findText(ByteView bytes, std::size_t start, std::string_view pattern, std::ptrdiff_t count);

// Field decoders. Each reads the field that begins at `pos` in the record,
// taking at most `width` bytes, puts its text into `text` and returns the
// position of the next field (a colon that ends the field is stepped over).
// A field of no bytes at all decodes to a single blank.
//
// Packed decimal: each byte becomes the two-digit decimal of high nibble x 10
// + low nibble ("%02ld"); a colon ends the field. A first byte with the high
// nibble F is cleared to its low digit in the record itself.
std::size_t decodePacked(MutableBytes record, std::size_t pos, int width, std::string& text);
// Hexadecimal: each byte becomes two lower-case hexadecimal digits; a colon
// ends the field.
std::size_t decodeHex(ByteView record, std::size_t pos, int width, std::string& text);
// Fixed hexadecimal: exactly `width` bytes, colons included.
std::size_t decodeHexFixed(ByteView record, std::size_t pos, int width, std::string& text);

}  // namespace cap
