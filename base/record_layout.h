// Fixed record layouts as tables, and the one printer that prints them.
//
// A layout is a list of rows laid out like the record tables of the
// reports: name, offset, width, the kind of the value (how it reads and
// shows), and the suffix written behind the value. Every fixed layout of the
// reports is such a table, printed by the one printer: the MQ descriptor
// and headers, the CICS bridge commarea, the IMS records, ECEDOC records. A
// layout names the look its lines have; a layout that prints differently is
// a second table, never a second printer. The point-of-sale records use the
// same row type, but their fields end at a colon within their width: their
// tables give each field's kind and largest width (the offsets are those of
// a record whose every field is full), and the log's own walk
// (records/pos_log.cc) finds where each field begins; printRecord() shows
// no value for their kinds (Packed, HexToColon, HexFixed, SecretHex).
//
// tilesExactly() proves at compile time that a layout starts at 0, has no
// gaps or overlaps and adds up to its stated length; a row that shows the
// same bytes as the row before it a second time (same offset and width) is
// allowed. rowNamed() finds a row by name at compile time, so code that
// reads a field by itself takes its offset from the table. fieldValue()
// reads one field as a number or as bytes, in a given byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// The kind of a field: how its bytes read and how a report shows them.
enum class Show : std::uint8_t {
  Text,        // the bytes, blank rule applies
  Dec32,       // 32-bit signed integer, "%d"
  Hex32w4,     // 32-bit integer, "0x%04x"
  Hex32w8,     // 32-bit integer, "0x%08x"
  Hex8,        // one unsigned byte, "0x%02x"
  HexBytes,    // "0x" and two lower-case digits per byte
  Fixed64,     // 64-bit IEEE double, little-endian, "%f"
  Secret,      // a credential: never shown in clear
  Gap,         // fill bytes: never printed
  Char,        // one byte as it lies, a zero byte included
  Id,          // bytes (an identifier): the dump shows them quoted, then in hex
  TextHex,     // text the dump shows as it is, then in hex
  Packed,      // point-of-sale packed decimal, ended by a colon
  HexToColon,  // point-of-sale hexadecimal, ended by a colon
  HexFixed,    // point-of-sale hexadecimal, exactly its width, colons are data
  SecretHex,   // a point-of-sale credential: HexToColon, never shown in clear
};

struct FieldRow {
  const char* name;
  std::uint32_t offset;
  std::uint32_t width;
  Show show;
  const char* suffix;
};

// How the lines of a layout look.
enum class Look : std::uint8_t {
  FieldLines,  // printField: value at column 20, suffix at column 45
  TextLines,   // printFieldText: value at column 35
  Dump,        // the MQMD dump: "  %-17s" and the value, a hex line under ids
  Labelled,    // "  %-16s= " and the value (the MQSAPH block)
};

struct RecordLayout {
  std::span<const FieldRow> rows;
  std::uint32_t length;
  Look look = Look::FieldLines;
};

// Prints every row of `layout` over `record`, its integers read in `order`.
//
// FieldLines: a number whose bytes do not all lie inside `record` is shown
// with no value; a Secret row that is not blank shows eight asterisks.
//
// TextLines: Text rows print their bytes; a Secret row that holds anything
// but spaces in the bytes the message has shows eight asterisks instead;
// Gap rows are skipped. Bytes of a row that lie past the end of `record`
// read as zero bytes, so a field cut off by the end of the message shows
// what it has and a field wholly past it shows no value.
//
// Dump: integers "%d", text right-aligned in as many columns as the field
// is wide, an Id quoted in 24 columns; Id and TextHex rows are followed by a
// line of every byte in hexadecimal. Bytes past the end read as zero bytes.
//
// Labelled: text up to its first zero byte padded to its width, integers
// "%ld", a Char as its byte, a Secret as one asterisk when its first byte
// is set (padded to the width), a Hex8 as "%02x"; each line ends in a line
// feed.
void printRecord(const Report& r, const RecordLayout& layout, ByteView record, ByteOrder order = ByteOrder::Little);
// The same for some of a layout's rows.
void printRows(const Report& r, std::span<const FieldRow> rows, Look look, ByteView record,
               ByteOrder order = ByteOrder::Little);

// One field's value, for a reader that walks a layout's rows itself.
struct FieldValue {
  enum class Type : std::uint8_t {
    None,    // a Gap, a point-of-sale field, or a number cut off by the end
    Number,  // Dec32 (signed), Hex32w4, Hex32w8 (unsigned), Hex8
    Real,    // Fixed64
    Text,    // Text, Secret, Char, TextHex: `bytes` as they lie
    Bytes,   // Id, HexBytes: `bytes` as they lie
  };
  Type type = Type::None;
  std::int64_t number = 0;
  double real = 0;
  ByteView bytes;  // the field's bytes, clipped at the end of the record
};
FieldValue fieldValue(const FieldRow& row, ByteView record, ByteOrder order = ByteOrder::Little);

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

// The row named `name` of a layout, found at compile time.
consteval const FieldRow& rowNamed(std::span<const FieldRow> rows, std::string_view name) {
  for (const FieldRow& row : rows)
    if (name == row.name) return row;
  throw "no such field";  // a compile-time error
}

}  // namespace cap
