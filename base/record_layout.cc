// The generic record printer.
#include "base/record_layout.h"

#include "base/field_printer.h"

namespace cap {

void printRow(const Report& r, const FieldRow& row, ByteView record) {
  ByteView bytes = record.sub(row.offset, row.width);
  int width = static_cast<int>(row.width);
  const char* suffix = row.suffix ? row.suffix : "";
  bool whole = record.has(row.offset, row.width);
  switch (row.show) {
    case Show::Gap:
      return;
    case Show::Text:
      printField(r, row.name, width, bytes, suffix);
      return;
    case Show::Secret:
      if (isNonBlank(bytes, width))
        printFieldValue(r, row.name, "********", suffix);
      else
        printField(r, row.name, width, bytes, suffix);
      return;
    default:
      break;
  }
  if (!whole) {
    // A number cut off by the end of the message has no value to show.
    printField(r, row.name, width, ByteView(), suffix);
    return;
  }
  std::string text;
  switch (row.show) {
    case Show::Dec32:
      text = format("%d", bytes.i32le(0));
      break;
    case Show::Hex32w4:
      text = format("0x%04x", bytes.u32le(0));
      break;
    case Show::Hex32w8:
      text = format("0x%08x", bytes.u32le(0));
      break;
    case Show::Hex8:
      text = format("0x%02x", bytes.at(0));
      break;
    case Show::Fixed64:
      text = format("%f", bytes.f64le(0));
      break;
    case Show::HexBytes:
      text = "0x";
      for (std::size_t i = 0; i < bytes.size(); ++i) text += format("%02x", bytes.at(i));
      break;
    default:
      break;
  }
  printFieldValue(r, row.name, text, suffix);
}

void printRecord(const Report& r, const RecordLayout& layout, ByteView record) {
  for (const FieldRow& row : layout.rows) printRow(r, row, record);
}

void printTextRecord(const Report& r, const RecordLayout& layout, ByteView record) {
  static constexpr std::string_view kMask = "********";
  for (const FieldRow& row : layout.rows) {
    if (row.show == Show::Gap) continue;
    ByteView bytes = record.sub(row.offset, row.width);
    // Only the bytes the message holds decide whether a credential is
    // there: a field cut off by the end of the message is not a password.
    if (row.show == Show::Secret && isNonBlank(bytes, static_cast<int>(bytes.size())))
      printFieldText(r, row.name, static_cast<int>(kMask.size()), ByteView::of(kMask), "");
    else
      printFieldText(r, row.name, static_cast<int>(row.width), bytes, "");
  }
}

}  // namespace cap
