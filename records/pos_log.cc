// The point-of-sale transaction-log formatter.
//
// A transaction log is a body of lines; a line ends with a closing quote
// directly followed by a carriage return ("\"\r"), usually with a line feed
// behind it. Within a line, records stand in double quotes, one after the
// other, separated by closing quote, comma, opening quote ("\",\""):
//
//   "<type><field>:<field>:...","<type>...:"\r\n
//   "<type>..."\r\n
//
// A record's content is its type byte followed by fields of raw bytes, mostly
// packed decimal, each ending at a colon within its width or after its full
// width. Content may hold any byte value: the walk looks only for the two
// patterns above. Each record is copied into a zero-filled record buffer, so
// the fields of a record that ends early decode from zero bytes, and is printed
// by the row of its type in the record-type table, one field line per field.
#include "records/pos_log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "base/field_printer.h"
#include "base/record_layout.h"

namespace cap {
namespace {

// One record type: its type byte and its layout. A layout's first row is
// the type byte itself, whose line carries the type's name; each field
// after it ends at a colon within its width (Packed, HexToColon, SecretHex)
// or after its full width (HexFixed), so the offsets are those of a record
// whose every field has its full width, and the walk finds where each field
// really begins.

// 0x00 Trasaction Summary Log Header, 66 bytes when every field has its full width
constexpr FieldRow kPosTrasactionSummaryLogHeaderRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Trasaction Summary Log Header"},
    {"Terminal",            1,   2, Show::Packed,      nullptr},
    {"Operator",            3,   4, Show::Packed,      nullptr},
    {"TransCount",          7,   2, Show::Packed,      nullptr},
    {"TranType",            9,   1, Show::HexToColon,  nullptr},
    {"Numstring",          10,   2, Show::Packed,      nullptr},
    {"GrossPos",           12,   5, Show::Packed,      nullptr},
    {"GrossNeg",           17,   5, Show::HexToColon,  nullptr},
    {"NetCash",            22,   4, Show::Packed,      nullptr},
    {"NetNonCash",         26,   4, Show::HexToColon,  nullptr},
    {"Password",           30,   4, Show::SecretHex,   nullptr},
    {"Date",               34,   3, Show::Packed,      nullptr},
    {"Time",               37,   2, Show::Packed,      nullptr},
    {"Indicator0",         39,   3, Show::HexToColon,  nullptr},
    {"Indicator1",         42,   3, Show::HexToColon,  nullptr},
    {"RingTime",           45,   4, Show::Packed,      nullptr},
    {"TendTime",           49,   4, Show::Packed,      nullptr},
    {"NoSLTime",           53,   4, Show::Packed,      nullptr},
    {"INACTime",           57,   4, Show::Packed,      nullptr},
    {"Total Cash",         61,   5, Show::Packed,      nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosTrasactionSummaryLogHeaderRows, 66));

// 0x01 Header Extension, 14 bytes when every field has its full width
constexpr FieldRow kPosHeaderExtensionRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Header Extension"},
    {"Terminal",            1,   2, Show::Packed,      nullptr},
    {"Operator",            3,   4, Show::Packed,      nullptr},
    {"TransCount",          7,   2, Show::Packed,      nullptr},
    {"Date",                9,   3, Show::Packed,      nullptr},
    {"Time",               12,   2, Show::Packed,      nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosHeaderExtensionRows, 14));

// 0x03 Totals, 40 bytes when every field has its full width
constexpr FieldRow kPosTotalsRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Totals"},
    {"Term Gross",          1,   5, Show::Packed,      nullptr},
    {"Term NGross",         6,   5, Show::Packed,      nullptr},
    {"Netcash",            11,   4, Show::Packed,      nullptr},
    {"Netcashc",           15,   4, Show::Packed,      nullptr},
    {"Netcashh",           19,   4, Show::Packed,      nullptr},
    {"loan",               23,   4, Show::Packed,      nullptr},
    {"withdrawal",         27,   4, Show::Packed,      nullptr},
    {"amtccash",           31,   4, Show::Packed,      nullptr},
    {"xx",                 35,   4, Show::Packed,      nullptr},
    {"Indicator0",         39,   1, Show::HexToColon,  nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosTotalsRows, 40));

// 0x05 Store Closing, 6 bytes when every field has its full width
constexpr FieldRow kPosStoreClosingRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Store Closing"},
    {"Date",                1,   3, Show::Packed,      nullptr},
    {"Time",                4,   2, Show::Packed,      nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosStoreClosingRows, 6));

// 0x06 Merchandise String, 32 bytes when every field has its full width
constexpr FieldRow kPosMerchandiseStringRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Merchandise String"},
    {"ItemCode",            1,  11, Show::HexFixed,    nullptr},
    {"Department",         12,  11, Show::HexToColon,  nullptr},
    {"Item Amount",        23,   4, Show::Packed,      nullptr},
    {"TaxPlan",            27,   1, Show::HexToColon,  nullptr},
    {"Indicator0",         28,   3, Show::HexToColon,  nullptr},
    {"Indicator1",         31,   1, Show::HexToColon,  nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosMerchandiseStringRows, 32));

// 0x07 Merchandise String Extension, 18 bytes when every field has its full width
constexpr FieldRow kPosMerchandiseStringExtensionRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Merchandise String Extension"},
    {"Group",               1,   1, Show::Packed,      nullptr},
    {"Quantity",            2,   4, Show::Packed,      nullptr},
    {"Sales Quantity",      6,   1, Show::Packed,      nullptr},
    {"Sales Price",         7,   5, Show::Packed,      nullptr},
    {"Override",           12,   1, Show::Packed,      nullptr},
    {"Price Over",         13,   5, Show::Packed,      nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosMerchandiseStringExtensionRows, 18));

// 0x08 Miscellaneous, 19 bytes when every field has its full width
constexpr FieldRow kPosMiscellaneousRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Miscellaneous"},
    {"Account #",           1,  12, Show::Packed,      nullptr},
    {"Amount",             13,   4, Show::Packed,      nullptr},
    {"Tax Code",           17,   1, Show::Packed,      nullptr},
    {"Indicator0",         18,   1, Show::HexToColon,  nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosMiscellaneousRows, 19));

// 0x11 Cash Tender, 3 bytes when every field has its full width
constexpr FieldRow kPosCashTenderRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Cash Tender"},
    {"Amount",              1,   2, Show::Packed,      nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosCashTenderRows, 3));

// 0x12 Cashlike Tender, 29 bytes when every field has its full width
constexpr FieldRow kPosCashlikeTenderRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Cashlike Tender"},
    {"Tender Type",         1,   1, Show::HexToColon,  nullptr},
    {"Domestic Value",      2,   5, Show::Packed,      nullptr},
    {"Account #",           7,  12, Show::Packed,      nullptr},
    {"Account Stat",       19,   1, Show::HexToColon,  nullptr},
    {"Indicator0",         20,   3, Show::HexToColon,  nullptr},
    {"Indicator1",         23,   2, Show::HexToColon,  nullptr},
    {"Face Value",         25,   4, Show::Packed,      nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosCashlikeTenderRows, 29));

// 0x14 TAX, 18 bytes when every field has its full width
constexpr FieldRow kPosTaxRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "TAX"},
    {"TAXA",                1,   4, Show::Packed,      nullptr},
    {"TAXB",                5,   4, Show::Packed,      nullptr},
    {"TAXC",                9,   4, Show::Packed,      nullptr},
    {"TAXD",               13,   4, Show::Packed,      nullptr},
    {"Indicator0",         17,   1, Show::HexToColon,  nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosTaxRows, 18));

// 0x16 Time Analysis, 28 bytes when every field has its full width
constexpr FieldRow kPosTimeAnalysisRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Time Analysis"},
    {"Operator",            1,   4, Show::Packed,      nullptr},
    {"Terminal",            5,   2, Show::Packed,      nullptr},
    {"Ring Time",           7,   4, Show::Packed,      nullptr},
    {"Tend Time",          11,   4, Show::Packed,      nullptr},
    {"Non Sales",          15,   4, Show::Packed,      nullptr},
    {"Inactive Time",      19,   4, Show::Packed,      nullptr},
    {"Time",               23,   2, Show::Packed,      nullptr},
    {"Date",               25,   3, Show::Packed,      nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosTimeAnalysisRows, 28));

// 0x18 Maintenance, 12 bytes when every field has its full width
constexpr FieldRow kPosMaintenanceRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Maintenance"},
    {"Date",                1,   3, Show::Packed,      nullptr},
    {"Time",                4,   2, Show::Packed,      nullptr},
    {"Operator",            6,   4, Show::Packed,      nullptr},
    {"Function",           10,   1, Show::HexToColon,  nullptr},
    {"FileID",             11,   1, Show::Packed,      nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosMaintenanceRows, 12));

// 0x19 Sign On, 19 bytes when every field has its full width
constexpr FieldRow kPosSignOnRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "Sign On"},
    {"Date",                1,   3, Show::Packed,      nullptr},
    {"Time",                4,   2, Show::Packed,      nullptr},
    {"Operator",            6,   4, Show::Packed,      nullptr},
    {"Password",           10,   4, Show::SecretHex,   nullptr},
    {"Terminal",           14,   2, Show::Packed,      nullptr},
    {"TransCount",         16,   2, Show::Packed,      nullptr},
    {"Reason",             18,   1, Show::HexToColon,  nullptr},
    // clang-format on
};
static_assert(tilesExactly(kPosSignOnRows, 19));

// 0x23 IBM Featues, 1 bytes when every field has its full width
constexpr FieldRow kPosIbmFeatuesRows[] = {
    // clang-format off
    // name             offset width kind              suffix
    {"Type",                0,   1, Show::HexToColon,  "IBM Featues"},
    // clang-format on
};
static_assert(tilesExactly(kPosIbmFeatuesRows, 1));

struct PosRecordType {
  std::uint8_t type;
  std::span<const FieldRow> rows;
};

constexpr PosRecordType kRecordTypes[] = {
    {0x00, kPosTrasactionSummaryLogHeaderRows},
    {0x01, kPosHeaderExtensionRows},
    {0x03, kPosTotalsRows},
    {0x05, kPosStoreClosingRows},
    {0x06, kPosMerchandiseStringRows},
    {0x07, kPosMerchandiseStringExtensionRows},
    {0x08, kPosMiscellaneousRows},
    {0x11, kPosCashTenderRows},
    {0x12, kPosCashlikeTenderRows},
    {0x14, kPosTaxRows},
    {0x16, kPosTimeAnalysisRows},
    {0x18, kPosMaintenanceRows},
    {0x19, kPosSignOnRows},
    {0x23, kPosIbmFeatuesRows},
};

// Every type appears once.
constexpr bool typesUnique() {
  for (std::size_t i = 0; i < std::size(kRecordTypes); ++i)
    for (std::size_t j = i + 1; j < std::size(kRecordTypes); ++j)
      if (kRecordTypes[i].type == kRecordTypes[j].type) return false;
  return true;
}
static_assert(typesUnique(), "a point-of-sale record type appears twice");

constexpr std::string_view kLineEnd = "\"\r";
constexpr std::string_view kSeparator = "\",\"";
constexpr std::size_t kTextBuffer = 1024;
constexpr std::uint8_t kColon = 0x3A;

const PosRecordType* recordType(std::uint8_t type) {
  for (const PosRecordType& row : kRecordTypes)
    if (row.type == type) return &row;
  return nullptr;
}

// "%02ld" of a value from 0 to 165 (two nibbles of up to 15 each).
void appendDecimal(std::string& text, unsigned value) {
  if (value >= 100) {
    text += static_cast<char>('0' + value / 100);
    value %= 100;
  }
  text += static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
}

void appendPacked(std::string& text, std::uint8_t byte) { appendDecimal(text, (byte >> 4) * 10u + (byte & 0x0Fu)); }

void appendHex(std::string& text, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  text += kDigits[byte >> 4];
  text += kDigits[byte & 0x0F];
}

// The loop that all three decoders share: take at most `width` bytes (up to
// a colon unless colons are data), a single blank for no bytes at all, then
// step over a colon that stands where the field ended.
std::size_t decodeField(ByteView record, std::size_t pos, int width, bool colonIsData,
                        void (*append)(std::string&, std::uint8_t), std::string& text) {
  text.clear();
  for (int taken = 0; taken < width; ++taken, ++pos) {
    std::uint8_t byte = record.at(pos);
    if (byte == kColon && !colonIsData) break;
    append(text, byte);
  }
  if (text.empty()) text.push_back(' ');
  if (record.at(pos) == kColon) ++pos;
  return pos;
}

std::size_t decode(Show kind, MutableBytes record, std::size_t pos, int width, std::string& text) {
  switch (kind) {
    case Show::Packed:
      return decodePacked(record, pos, width, text);
    case Show::HexFixed:
      return decodeHexFixed(record.view(), pos, width, text);
    default:
      return decodeHex(record.view(), pos, width, text);
  }
}

// A type the table does not know: the message on standard error and in the
// report, each as a heading line (its own line break, then the heading's
// trailing spaces on a line of their own).
void printUnknownType(const Report& r, std::uint8_t type, std::string& text) {
  text = format("*** Unknown Type %02x ***\n", type);
  Report toError = r;
  toError.setOut(r.error());
  printHeading(toError, text);
  r.error().flush();
  printHeading(r, text);
}

// Prints the record in `record` by the row of its type byte.
void printPosRecord(const Report& r, MutableBytes record, std::string& text) {
  std::uint8_t type = record.view().at(0);
  const PosRecordType* row = recordType(type);
  if (!row) {
    printUnknownType(r, type, text);
    return;
  }
  std::size_t pos = 0;
  for (const FieldRow& f : row->rows) {
    pos = decode(f.show, record, pos, static_cast<int>(f.width), text);
    const char* suffix = f.suffix ? f.suffix : "";
    if (f.show == Show::SecretHex && isNonBlank(ByteView::of(text), static_cast<int>(text.size())))
      printFieldValue(r, f.name, "********", suffix);
    else
      printFieldValue(r, f.name, text, suffix);
  }
}

// The position of the next line end at or after `from`, or the end of the
// body when no line end follows.
std::size_t lineEndFrom(ByteView body, std::size_t from) {
  std::size_t n = body.size();
  std::size_t at = from < n ? findText(body, from, kLineEnd, static_cast<std::ptrdiff_t>(n - from)) : ByteView::npos;
  return at == ByteView::npos ? n : at;
}

}  // namespace

std::size_t findText(ByteView bytes, std::size_t start, std::string_view pattern, std::ptrdiff_t count) {
  std::size_t n = bytes.size();
  if (count <= 0 || start >= n) return ByteView::npos;
  // Only the first `count` positions may begin a match; the match itself may
  // run on behind the last of them, up to the end of the bytes.
  std::size_t positions = static_cast<std::size_t>(count);
  std::size_t lastStart = positions <= n - start ? start + positions - 1 : n - 1;
  std::size_t reach = pattern.size() <= n - lastStart ? lastStart + pattern.size() : n;
  return bytes.sub(0, reach).find(pattern, start);
}

std::size_t decodePacked(MutableBytes record, std::size_t pos, int width, std::string& text) {
  // A leading zone nibble F carries no digit: the byte reads as its low
  // digit alone.
  std::uint8_t first = record.view().at(pos);
  if ((first & 0xF0) == 0xF0) record.set(pos, first & 0x0F);
  return decodeField(record.view(), pos, width, false, appendPacked, text);
}

std::size_t decodeHex(ByteView record, std::size_t pos, int width, std::string& text) {
  return decodeField(record, pos, width, false, appendHex, text);
}

std::size_t decodeHexFixed(ByteView record, std::size_t pos, int width, std::string& text) {
  return decodeField(record, pos, width, true, appendHex, text);
}

void formatPOSLog(const Report& r, ByteView body) {
  const std::size_t n = body.size();
  std::array<std::uint8_t, kPosRecordBuffer> buffer{};
  MutableBytes record(buffer.data(), buffer.size());
  // Bytes of the buffer that the last record filled; only they need
  // clearing, since decoding writes only inside a record's content.
  std::size_t filled = 0;
  std::string text;
  text.reserve(kTextBuffer);

  std::size_t pos = 0;  // on a record's opening quote
  std::size_t lineEnd = lineEndFrom(body, pos);
  while (pos + 1 < n) {
    if (pos > lineEnd) {
      // The previous line is done. This pass only moves to the next line;
      // the record pass behind it always moves on by two bytes or more.
      printHeading(r, "");
      std::uint8_t c = body.at(pos);
      if (c == '\n' || c == '\r') ++pos;
      lineEnd = lineEndFrom(body, pos);
      continue;
    }
    // The record ends at the next separator within its line, else at the
    // line end (the end of the body when the line has none).
    std::size_t recordEnd = findText(body, pos + 1, kSeparator, static_cast<std::ptrdiff_t>(lineEnd - pos));
    if (recordEnd == ByteView::npos) recordEnd = lineEnd;
    // A record whose opening quote is itself the line end (its type byte is
    // a carriage return, or a separator stands right before the line end)
    // would have a content length of -1: it is skipped and prints nothing.
    if (recordEnd > pos) {
      std::fill_n(buffer.begin(), filled, std::uint8_t{0});
      // A record longer than the buffer keeps its first kPosRecordBuffer
      // bytes; no field reaches that far.
      filled = body.sub(pos + 1, recordEnd - pos - 1).copyTo(buffer.data(), buffer.size());
      printPosRecord(r, record, text);
    }
    // Onto the next record's opening quote after a separator, or past the
    // closing quote and the carriage return at a line end.
    pos = recordEnd + 2;
  }
}

}  // namespace cap
