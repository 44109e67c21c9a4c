// The IDoc summary: one pass over the data records, each compared with the
// segment table below; a known segment writes its items from its segment
// data. Every field goes through copyTrimmed first, so items never show
// leading or trailing spaces. Fields of a record cut short by the end of
// the body show what the body holds of them, and nothing past it is read.
#include "idoc/idoc_summary.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/field_printer.h"
#include "idoc/idoc_model.h"

namespace cap {
namespace {

// How an item makes its value from the field.
enum class Value : std::uint8_t {
  Trimmed,     // the field without its surrounding spaces
  CutAtPoint,  // trimmed, ending before its first decimal point
  LeftIn3,     // trimmed, left-justified in 3 characters
  Masked,      // a password: eight asterisks when set, empty otherwise
  Picked,      // the single characters at `picks`, put together, trimmed
};

struct Item {
  std::string_view open;  // the tag with its lead and "(", e.g. "\n\tQ("
  std::uint16_t offset;   // in the segment data
  std::uint16_t width;
  Value value;
  bool onlyWhenSet;  // left out when the value is empty
  std::string_view close = ") ";
  std::array<std::uint16_t, 3> picks = {};  // Picked: offsets, `width` of them
};

struct Segment {
  std::string_view name;  // compared on its own length at the record's start
  std::span<const Item> items;
  // When set: the whole segment is left out unless the field at
  // gateOffset/gateWidth reads as a number other than 0.
  bool gated = false;
  std::uint16_t gateOffset = 0;
  std::uint16_t gateWidth = 0;
};

constexpr bool kAlways = false;
constexpr bool kWhenSet = true;

// clang-format off
//                                open       offset width value              written
constexpr Item kE2EDKA1[] = {{"C(",           3,   17, Value::Trimmed,    kWhenSet}};
constexpr Item kE2EDP01[] = {{"\n\tQ(",      11,   15, Value::CutAtPoint, kAlways}};
constexpr Item kE2EDK02[] = {{"PO(",          3,    6, Value::Trimmed,    kAlways}};
constexpr Item kE2EDP19[] = {{"M(",           3,   35, Value::Trimmed,    kAlways}};
constexpr Item kE2CVBAP[] = {{"\n\tM(",      17,   18, Value::Trimmed,    kAlways},
                             // clang-format off
                             {"D(",          90,   40, Value::Trimmed,    kAlways},
                             {"O(",         573,   10, Value::Trimmed,    kWhenSet},
                             // clang-format on
                             {"O(", 1, 10, Value::Trimmed, kWhenSet}};
constexpr Item kE2ICIT0[] = {{"Q(", 116, 15, Value::CutAtPoint, kAlways}};
constexpr Item kE2ICSL0[] = {{"\n\tM(", 0, 18, Value::Trimmed, kAlways}, {"TQ(", 291, 18, Value::CutAtPoint, kAlways}};
constexpr Item kE2KOMG[] = {{"M(", 91, 18, Value::Trimmed, kAlways}};
constexpr Item kE2KONP[] = {{"P(", 64, 16, Value::Trimmed, kAlways}};
constexpr Item kE2KNA1M[] = {{"F(", 0, 3, Value::LeftIn3, kAlways},
                             {"C(", 3, 10, Value::Trimmed, kAlways},
                             {"PW(", 436, 10, Value::Masked, kAlways}};
constexpr Item kE2KNVKM[] = {{"N(", 48, 35, Value::Trimmed, kAlways}};
constexpr Item kE2CVBUK[] = {{"S(", 0, 3, Value::Picked, kWhenSet, ") ", {16, 17, 19}}};
constexpr Item kE2CVBUP[] = {{"S(", 0, 2, Value::Picked, kWhenSet, ") ", {19, 20}}};
constexpr Item kE2CVBRK[] = {{"PO(", 399, 20, Value::Trimmed, kAlways}};
constexpr Item kE2CVBRP[] = {{"\n\tM(", 256, 18, Value::Trimmed, kAlways},
                             {"D(", 274, 40, Value::Trimmed, kAlways},
                             {"O(", 222, 10, Value::Trimmed, kAlways}};
constexpr Item kE2CLIPS[] = {{"\n\tM(", 47, 18, Value::Trimmed, kAlways},
                             {"D(", 283, 40, Value::Trimmed, kAlways},
                             {"O(", 349, 10, Value::Trimmed, kAlways}};
constexpr Item kE2CVBAK[] = {{"PO(", 241, 20, Value::Trimmed, kAlways}};
constexpr Item kE2MBXYI[] = {{"\n\tM(", 2, 18, Value::Trimmed, kAlways},
                             {"Q(", 115, 15, Value::Trimmed, kAlways},
                             {"T(", 20, 4, Value::Trimmed, kAlways, ")"}};

// Tried in this order; the first name that the record begins with decides.
// "E2KOMG" is compared on 6 characters, so E2KOMGX matches it; "E2KONP "
// carries its space, so E2KONPX does not.
constexpr Segment kSegments[] = {
    // clang-format off
    // name       items     gated  offset width
    {"E2EDKA1",  kE2EDKA1},
    {"E2EDP01",  kE2EDP01},
    {"E2EDK02",  kE2EDK02},
    {"E2EDP19",  kE2EDP19},
    {"E2CVBAP",  kE2CVBAP},
    {"E2ICIT0",  kE2ICIT0},
    {"E2ICSL0",  kE2ICSL0, true,   291,   18},
    {"E2KOMG",   kE2KOMG},
    {"E2KONP ",  kE2KONP},
    {"E2KNA1M",  kE2KNA1M},
    {"E2KNVKM",  kE2KNVKM},
    {"E2CVBUK",  kE2CVBUK},
    {"E2CVBUP",  kE2CVBUP},
    {"E2CVBRK",  kE2CVBRK},
    {"E2CVBRP",  kE2CVBRP},
    {"E2CLIPS",  kE2CLIPS},
    {"E2CVBAK",  kE2CVBAK},
    {"E2MBXYI",  kE2MBXYI},
    // clang-format on
};
// clang-format on

// Framing: the control records, and the data record prefixes with and
// without an MQSAPH in front.
struct ControlRecord {
  std::string_view id;  // compared on its own length
  std::uint16_t length;
  std::uint16_t numberOffset, numberWidth;
  std::uint16_t typeOffset, typeWidth;
  std::uint16_t prefix, prefixWithSaph;
};
// clang-format off
constexpr ControlRecord kControlRecords[] = {
    // clang-format off
    // id          length number    type      prefix  with MQSAPH
    {"EDI_DC40",   524,   13, 16,   39, 8,    30,     63},
    {"EDI_DC",     464,   13, 16,  423, 8,    10,     55},
    // clang-format on
};
// clang-format on
constexpr std::size_t kPrefixWithoutControlRecord = 10;
constexpr std::size_t kSaphLengthOffset = 8;
constexpr std::string_view kSaphId = "SAPH";
constexpr std::string_view kMask = "********";
// Output is gathered and written in pieces of about this size.
constexpr std::size_t kChunk = 64 * 1024;

// The text ends before its first "." that follows a character other than
// "."; points at the very start stay.
std::string cutAtPoint(std::string text) {
  std::size_t first = text.find_first_not_of('.');
  if (first == std::string::npos) return text;
  std::size_t point = text.find('.', first);
  if (point != std::string::npos) text.resize(point);
  return text;
}

bool isSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the field reads as a decimal integer other than 0 the usual way:
// leading white space, an optional sign, then digits up to the first other
// character. Only the field's own bytes are read, and no value is
// computed, so no field can overflow.
bool readsAsNonZero(ByteView field) {
  std::size_t i = 0;
  while (i < field.size() && isSpace(field.at(i))) ++i;
  if (i < field.size() && (field.at(i) == '+' || field.at(i) == '-')) ++i;
  for (; i < field.size() && field.at(i) >= '0' && field.at(i) <= '9'; ++i)
    if (field.at(i) != '0') return true;
  return false;
}

std::string valueOf(const Item& item, ByteView data) {
  switch (item.value) {
    case Value::Trimmed:
      return copyTrimmed(data.sub(item.offset, item.width), item.width);
    case Value::CutAtPoint:
      return cutAtPoint(copyTrimmed(data.sub(item.offset, item.width), item.width));
    case Value::LeftIn3: {
      std::string v = copyTrimmed(data.sub(item.offset, item.width), item.width);
      if (v.size() < 3) v.resize(3, ' ');
      return v;
    }
    case Value::Masked:
      return copyTrimmed(data.sub(item.offset, item.width), item.width).empty() ? std::string() : std::string(kMask);
    case Value::Picked: {
      std::string picked;
      for (std::size_t k = 0; k < item.width; ++k) picked += static_cast<char>(data.at(item.picks[k]));
      return copyTrimmed(ByteView::of(picked), item.width);
    }
  }
  return std::string();
}

void writeItems(std::string& out, const Segment& segment, ByteView data) {
  if (segment.gated && !readsAsNonZero(data.sub(segment.gateOffset, segment.gateWidth))) return;
  for (const Item& item : segment.items) {
    std::string v = valueOf(item, data);
    if (item.onlyWhenSet && v.empty()) continue;
    out += item.open;
    out += v;
    out += item.close;
  }
}

const Segment* segmentOf(ByteView record) {
  for (const Segment& s : kSegments)
    if (record.startsWith(s.name)) return &s;
  return nullptr;
}

}  // namespace

void summarizeIDOC(const Report& r, ByteView body) {
  std::string out;
  std::size_t pos = 0;
  bool withSaph = false;
  if (body.startsWith(kSaphId)) {
    // A length past the end leaves nothing behind the header.
    std::uint32_t length = body.u32le(kSaphLengthOffset);
    pos = length < body.size() ? length : body.size();
    withSaph = true;
  }

  std::size_t prefix = kPrefixWithoutControlRecord;
  ByteView idoc = body.from(pos);
  for (const ControlRecord& c : kControlRecords) {
    if (!idoc.startsWith(c.id)) continue;
    std::string number = copyTrimmed(idoc.sub(c.numberOffset, c.numberWidth), c.numberWidth);
    if (number.size() < 16) number.resize(16, ' ');
    out += "IDOC(" + number + ") ";
    std::string type = copyTrimmed(idoc.sub(c.typeOffset, c.typeWidth), c.typeWidth);
    if (!type.empty()) out += "Type(" + type + ") ";
    pos += c.length;
    prefix = withSaph ? c.prefixWithSaph : c.prefix;
    break;
  }

  // A record is examined while its first byte lies before the body's last
  // byte; each step moves a whole record on.
  const std::size_t step = prefix + kSegmentDataLength;
  for (; body.size() > 0 && pos < body.size() - 1; pos += step) {
    ByteView record = body.sub(pos, step);
    if (const Segment* s = segmentOf(record)) writeItems(out, *s, record.from(prefix));
    if (out.size() >= kChunk) {
      r.write(out);
      out.clear();
    }
  }
  r.write(out);
}

}  // namespace cap
