// Fixed record layouts as tables, and the one printer that prints them.
//
// A layout is a list of rows laid out like the record tables of the
// reports: name, offset, width, how the value is shown, and the suffix
// written behind the value. printRecord walks the rows in order and prints
// one field line per row through printField. tilesExactly() proves at
// compile time that a layout starts at 0, has no gaps or overlaps and adds up
// to its stated length; a row that shows the same bytes as the row before it
// a second time (same offset and width) is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

enum class Show : std::uint8_t {
  Text,      // the bytes, blank rule applies
  Dec32,     // 32-bit signed little-endian integer, "%d"
  Hex32w4,   // 32-bit integer, "0x%04x"
  Hex32w8,   // 32-bit integer, "0x%08x"
  Hex8,      // one unsigned byte, "0x%02x"
  HexBytes,  // "0x" and two lower-case digits per byte
  Fixed64,   // 64-bit IEEE double, little-endian, "%f"
  Secret,    // a credential: eight asterisks when not blank, else no value
  Gap,       // fill bytes: never printed
};

struct FieldRow {
  const char* name;
  std::uint32_t offset;
  std::uint32_t width;
  Show show;
  const char* suffix;
};

struct RecordLayout {
  std::span<const FieldRow> rows;
  std::uint32_t length;
};

// Prints every row of `layout` over `record`. A number whose bytes do not
// all lie inside `record` is shown with no value.
void printRecord(const Report& r, const RecordLayout& layout, ByteView record);
// Prints one row.
void printRow(const Report& r, const FieldRow& row, ByteView record);

// Prints every row of a layout of text fields in the second look of the
// field lines: the value at column 35 (printFieldText, no description).
// Text rows print their bytes; a Secret row that holds anything but spaces
// in the bytes the message has shows eight asterisks instead; Gap rows are
// skipped. Bytes of a row that lie past the end of `record` read as zero
// bytes, so a field cut off by the end of the message shows what it has and
// a field wholly past it shows no value.
void printTextRecord(const Report& r, const RecordLayout& layout, ByteView record);

constexpr bool tilesExactly(std::span<const FieldRow> rows, std::uint32_t length) {
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FieldRow& row = rows[i];
    bool again = i > 0 && row.offset == rows[i - 1].offset && row.width == rows[i - 1].width;
    if (!again && row.offset != end) return false;
    if (row.width == 0) return false;
    end = row.offset + row.width;
  }
  return end == length;
}

// The row named `name` of a layout, found at compile time, so that code that
// reads a field by itself takes its offset from the table.
template <std::size_t N>
consteval const FieldRow& rowNamed(const FieldRow (&rows)[N], std::string_view name) {
  for (const FieldRow& row : rows)
    if (name == row.name) return row;
  throw "no such field";  // a compile-time error
}

}  // namespace cap
