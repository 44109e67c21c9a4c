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

#include "base/field_printer.h"

namespace cap {
namespace {

// How a field's bytes become text.
enum Code : std::uint8_t {
  P,  // packed decimal, ends at a colon
  H,  // hexadecimal, ends at a colon
  X,  // hexadecimal, exactly its width, colons are data
};

// A credential is never shown in clear.
enum Shown : std::uint8_t { Clear, Masked };

struct PosField {
  const char* label;
  Code code;
  std::uint8_t width;
  Shown shown;
};

constexpr std::size_t kMostFields = 19;

// One record type: its type byte, its name (the suffix of its "Type" line)
// and the fields that follow the type byte, in order. The list ends at the
// first row without a label.
struct PosRecordType {
  std::uint8_t type;
  const char* name;
  PosField fields[kMostFields];
};

constexpr PosRecordType kRecordTypes[] = {
    {0x00,
     "Trasaction Summary Log Header",
     {{"Terminal", P, 2, Clear},
      {"Operator", P, 4, Clear},
      {"TransCount", P, 2, Clear},
      {"TranType", H, 1, Clear},
      {"Numstring", P, 2, Clear},
      {"GrossPos", P, 5, Clear},
      {"GrossNeg", H, 5, Clear},
      {"NetCash", P, 4, Clear},
      {"NetNonCash", H, 4, Clear},
      {"Password", H, 4, Masked},
      {"Date", P, 3, Clear},
      {"Time", P, 2, Clear},
      {"Indicator0", H, 3, Clear},
      {"Indicator1", H, 3, Clear},
      {"RingTime", P, 4, Clear},
      {"TendTime", P, 4, Clear},
      {"NoSLTime", P, 4, Clear},
      {"INACTime", P, 4, Clear},
      {"Total Cash", P, 5, Clear}}},
    {0x01,
     "Header Extension",
     {{"Terminal", P, 2, Clear},
      {"Operator", P, 4, Clear},
      {"TransCount", P, 2, Clear},
      {"Date", P, 3, Clear},
      {"Time", P, 2, Clear}}},
    {0x03,
     "Totals",
     {{"Term Gross", P, 5, Clear},
      {"Term NGross", P, 5, Clear},
      {"Netcash", P, 4, Clear},
      {"Netcashc", P, 4, Clear},
      {"Netcashh", P, 4, Clear},
      {"loan", P, 4, Clear},
      {"withdrawal", P, 4, Clear},
      {"amtccash", P, 4, Clear},
      {"xx", P, 4, Clear},
      {"Indicator0", H, 1, Clear}}},
    {0x05, "Store Closing", {{"Date", P, 3, Clear}, {"Time", P, 2, Clear}}},
    {0x06,
     "Merchandise String",
     {{"ItemCode", X, 11, Clear},
      {"Department", H, 11, Clear},
      {"Item Amount", P, 4, Clear},
      {"TaxPlan", H, 1, Clear},
      {"Indicator0", H, 3, Clear},
      {"Indicator1", H, 1, Clear}}},
    {0x07,
     "Merchandise String Extension",
     {{"Group", P, 1, Clear},
      {"Quantity", P, 4, Clear},
      {"Sales Quantity", P, 1, Clear},
      {"Sales Price", P, 5, Clear},
      {"Override", P, 1, Clear},
      {"Price Over", P, 5, Clear}}},
    {0x08,
     "Miscellaneous",
     {{"Account #", P, 12, Clear}, {"Amount", P, 4, Clear}, {"Tax Code", P, 1, Clear}, {"Indicator0", H, 1, Clear}}},
    {0x11, "Cash Tender", {{"Amount", P, 2, Clear}}},
    {0x12,
     "Cashlike Tender",
     {{"Tender Type", H, 1, Clear},
      {"Domestic Value", P, 5, Clear},
      {"Account #", P, 12, Clear},
      {"Account Stat", H, 1, Clear},
      {"Indicator0", H, 3, Clear},
      {"Indicator1", H, 2, Clear},
      {"Face Value", P, 4, Clear}}},
    {0x14,
     "TAX",
     {{"TAXA", P, 4, Clear},
      {"TAXB", P, 4, Clear},
      {"TAXC", P, 4, Clear},
      {"TAXD", P, 4, Clear},
      {"Indicator0", H, 1, Clear}}},
    {0x16,
     "Time Analysis",
     {{"Operator", P, 4, Clear},
      {"Terminal", P, 2, Clear},
      {"Ring Time", P, 4, Clear},
      {"Tend Time", P, 4, Clear},
      {"Non Sales", P, 4, Clear},
      {"Inactive Time", P, 4, Clear},
      {"Time", P, 2, Clear},
      {"Date", P, 3, Clear}}},
    {0x18,
     "Maintenance",
     {{"Date", P, 3, Clear},
      {"Time", P, 2, Clear},
      {"Operator", P, 4, Clear},
      {"Function", H, 1, Clear},
      {"FileID", P, 1, Clear}}},
    {0x19,
     "Sign On",
     {{"Date", P, 3, Clear},
      {"Time", P, 2, Clear},
      {"Operator", P, 4, Clear},
      {"Password", H, 4, Masked},
      {"Terminal", P, 2, Clear},
      {"TransCount", P, 2, Clear},
      {"Reason", H, 1, Clear}}},
    {0x23, "IBM Featues", {}},
};

// Every type appears once, and every field list is a run of labelled rows
// with a width, so a mistyped row fails the build.
constexpr bool wellFormed() {
  for (std::size_t i = 0; i < std::size(kRecordTypes); ++i) {
    for (std::size_t j = i + 1; j < std::size(kRecordTypes); ++j)
      if (kRecordTypes[i].type == kRecordTypes[j].type) return false;
    bool ended = false;
    for (const PosField& f : kRecordTypes[i].fields) {
      if (!f.label) {
        ended = true;
        continue;
      }
      if (ended || f.width == 0) return false;
    }
  }
  return true;
}
static_assert(wellFormed(), "malformed point-of-sale record-type table");
static_assert(std::size(kRecordTypes) == 14);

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

std::size_t decode(Code code, MutableBytes record, std::size_t pos, int width, std::string& text) {
  switch (code) {
    case P:
      return decodePacked(record, pos, width, text);
    case H:
      return decodeHex(record.view(), pos, width, text);
    case X:
      return decodeHexFixed(record.view(), pos, width, text);
  }
  return pos;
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
  std::size_t pos = decodeHex(record.view(), 0, 1, text);
  printFieldValue(r, "Type", text, row->name);
  for (const PosField& f : row->fields) {
    if (!f.label) break;
    pos = decode(f.code, record, pos, f.width, text);
    if (f.shown == Masked && isNonBlank(ByteView::of(text), static_cast<int>(text.size())))
      printFieldValue(r, f.label, "********", "");
    else
      printFieldValue(r, f.label, text, "");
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
