// The generic record printer: one walk over a layout's rows, each row shown
// in the look of its layout.
#include "base/record_layout.h"

#include <string>

#include "base/field_printer.h"

namespace cap {
namespace {

constexpr std::string_view kMask = "********";

// Field lines: value at column 20, suffix at column 45.
void fieldLine(const Report& r, const FieldRow& row, ByteView record, ByteOrder order) {
  ByteView bytes = record.sub(row.offset, row.width);
  int width = static_cast<int>(row.width);
  const char* suffix = row.suffix ? row.suffix : "";
  switch (row.show) {
    case Show::Gap:
      return;
    case Show::Secret:
      if (isNonBlank(bytes, width)) return printFieldValue(r, row.name, kMask, suffix);
      [[fallthrough]];
    case Show::Text:
    case Show::TextHex:
    case Show::Char:
      printField(r, row.name, width, bytes, suffix);
      return;
    default:
      break;
  }
  const FieldValue v = fieldValue(row, record, order);
  std::string text;
  switch (row.show) {
    case Show::Dec32:
      if (v.type == FieldValue::Type::Number) text = format("%d", static_cast<std::int32_t>(v.number));
      break;
    case Show::Hex32w4:
      if (v.type == FieldValue::Type::Number) text = format("0x%04x", static_cast<std::uint32_t>(v.number));
      break;
    case Show::Hex32w8:
      if (v.type == FieldValue::Type::Number) text = format("0x%08x", static_cast<std::uint32_t>(v.number));
      break;
    case Show::Hex8:
      if (v.type == FieldValue::Type::Number) text = format("0x%02x", static_cast<unsigned>(v.number));
      break;
    case Show::Fixed64:
      if (v.type == FieldValue::Type::Real) text = format("%f", v.real);
      break;
    case Show::HexBytes:
    case Show::Id:
      if (!record.has(row.offset, row.width)) break;
      text = "0x";
      for (std::size_t i = 0; i < bytes.size(); ++i) text += format("%02x", bytes.at(i));
      break;
    default:
      break;
  }
  // A number cut off by the end of the message has no value to show.
  if (text.empty()) return printField(r, row.name, width, ByteView(), suffix);
  printFieldValue(r, row.name, text, suffix);
}

// Text lines: value at column 35.
void textLine(const Report& r, const FieldRow& row, ByteView record) {
  if (row.show == Show::Gap) return;
  ByteView bytes = record.sub(row.offset, row.width);
  // Only the bytes the message holds decide whether a credential is
  // there: a field cut off by the end of the message is not a password.
  if (row.show == Show::Secret && isNonBlank(bytes, static_cast<int>(bytes.size())))
    printFieldText(r, row.name, static_cast<int>(kMask.size()), ByteView::of(kMask), "");
  else
    printFieldText(r, row.name, static_cast<int>(row.width), bytes, "");
}

// The MQMD dump's lines.
void dumpLine(std::string& out, const FieldRow& row, ByteView record, ByteOrder order) {
  if (row.show == Show::Gap) return;
  ByteView bytes = record.sub(row.offset, row.width);
  int width = static_cast<int>(row.width);
  out += format("  %-17s", row.name);
  switch (row.show) {
    case Show::Dec32:
      out += format("%d\n", record.i32(row.offset, order));
      break;
    case Show::Id: {
      std::string text(bytes.text());
      out += format("'%-24.24s'\n", text.c_str());
      break;
    }
    default: {
      std::string text(bytes.text());
      out += format("%*s\n", width, text.c_str());
      break;
    }
  }
  if (row.show == Show::Id || row.show == Show::TextHex) {
    // Every byte of the field, also those a record cut short lacks (they
    // read as zero bytes).
    out += "                   x'";
    for (std::size_t i = 0; i < row.width; ++i) out += format("%02x", bytes.at(i));
    out += "'\n";
  }
}

// Labelled lines: "  name            = value".
void labelledLine(const Report& r, const FieldRow& row, ByteView record, ByteOrder order) {
  if (row.show == Show::Gap) return;
  const int width = static_cast<int>(row.width);
  std::string line = format("  %-16s= ", row.name);
  switch (row.show) {
    case Show::Dec32:
      line += format("%ld", static_cast<long>(record.i32(row.offset, order)));
      break;
    case Show::Char:
      line += static_cast<char>(record.at(row.offset));
      break;
    case Show::Secret: {
      // The credential never shows, not even in part: one asterisk when it
      // is set.
      const std::uint8_t first = record.at(row.offset);
      line += format("%-*s", width, first != ' ' && first != 0 ? "*" : " ");
      break;
    }
    case Show::Hex8:
      line += format("%02x", record.at(row.offset));
      break;
    default:
      // Up to the width or the first zero byte.
      line += format("%-*s", width, std::string(record.text(row.offset, row.width)).c_str());
      break;
  }
  line += '\n';
  r.write(line);
}

}  // namespace

FieldValue fieldValue(const FieldRow& row, ByteView record, ByteOrder order) {
  FieldValue v;
  v.bytes = record.sub(row.offset, row.width);
  const bool whole = record.has(row.offset, row.width);
  switch (row.show) {
    case Show::Dec32:
      if (whole) v = {FieldValue::Type::Number, record.i32(row.offset, order), 0, v.bytes};
      break;
    case Show::Hex32w4:
    case Show::Hex32w8:
      if (whole) v = {FieldValue::Type::Number, record.u32(row.offset, order), 0, v.bytes};
      break;
    case Show::Hex8:
      if (whole) v = {FieldValue::Type::Number, record.at(row.offset), 0, v.bytes};
      break;
    case Show::Fixed64:
      if (whole) v = {FieldValue::Type::Real, 0, record.f64le(row.offset), v.bytes};
      break;
    case Show::Text:
    case Show::Secret:
    case Show::Char:
    case Show::TextHex:
      v.type = FieldValue::Type::Text;
      break;
    case Show::Id:
    case Show::HexBytes:
      v.type = FieldValue::Type::Bytes;
      break;
    default:
      break;
  }
  return v;
}

void printRows(const Report& r, std::span<const FieldRow> rows, Look look, ByteView record, ByteOrder order) {
  switch (look) {
    case Look::FieldLines:
      for (const FieldRow& row : rows) fieldLine(r, row, record, order);
      return;
    case Look::TextLines:
      for (const FieldRow& row : rows) textLine(r, row, record);
      return;
    case Look::Dump: {
      std::string out;
      for (const FieldRow& row : rows) dumpLine(out, row, record, order);
      r.write(out);
      return;
    }
    case Look::Labelled:
      for (const FieldRow& row : rows) labelledLine(r, row, record, order);
      return;
  }
}

void printRecord(const Report& r, const RecordLayout& layout, ByteView record, ByteOrder order) {
  printRows(r, layout.rows, layout.look, record, order);
}

}  // namespace cap
