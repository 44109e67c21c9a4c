// ECEDOC documents: the walk over tags and records that both reports share,
// the record printers and the summary items.
//
// The walk looks at the body tag by tag. A tag without a record body is
// stepped over; a tag with one is followed by a record whose layout the tag
// and the document type in force choose (the record kinds table), and the
// walk moves on by that layout's length. A record that runs past the end of
// the body shows no value for the missing bytes, and the walk ends there.
// The first bytes that are no tag end the walk with an "Unknown Tag" line.
#include "records/ecedoc.h"

#include <string>
#include <string_view>

#include "base/field_printer.h"

namespace cap {
namespace {

using namespace ecedoc;

// ---- Tags ----

// What follows a tag: nothing, or a record of one of seven kinds.
enum class TagKind : std::uint8_t { Plain, PROLOG, HDR010, HDR020, HDR030, HDR040, ITM010, DATUSR };

struct Tag {
  std::string_view text;
  TagKind kind;
};

constexpr Tag kTags[] = {
    // clang-format off
    {"<ECEDOC>", TagKind::Plain},  {"</ECEDOC>", TagKind::Plain},
    {"<PROLOG>", TagKind::PROLOG}, {"</PROLOG>", TagKind::Plain},
    {"<HEADER>", TagKind::Plain},  {"</HEADER>", TagKind::Plain},
    {"<HDR010>", TagKind::HDR010}, {"</HDR010>", TagKind::Plain},
    {"<HDR020>", TagKind::HDR020}, {"</HDR020>", TagKind::Plain},
    {"<HDR030>", TagKind::HDR030}, {"</HDR030>", TagKind::Plain},
    {"<HDR040>", TagKind::HDR040}, {"</HDR040>", TagKind::Plain},
    {"<ITMLST>", TagKind::Plain},  {"</ITMLST>", TagKind::Plain},
    {"<ITMDAT>", TagKind::Plain},  {"</ITMDAT>", TagKind::Plain},
    {"<ITM010>", TagKind::ITM010}, {"</ITM010>", TagKind::Plain},
    {"<USRLST>", TagKind::Plain},  {"</USRLST>", TagKind::Plain},
    {"<DATUSR>", TagKind::DATUSR}, {"</DATUSR>", TagKind::Plain},
    // clang-format on
};

// The tag that stands wholly inside the body at `pos`, or null. A tag never
// matches across the end of the body.
const Tag* tagAt(ByteView body, std::size_t pos) {
  for (const Tag& tag : kTags)
    if (body.equalsAt(pos, tag.text)) return &tag;
  return nullptr;
}

// ---- Document types ----

struct TypeCode {
  std::string_view code;
  EcedocType type;
};

constexpr TypeCode kTypeCodes[] = {
    {"PQ", EcedocType::PQ}, {"OS", EcedocType::OS}, {"PP", EcedocType::PP},
    {"NC", EcedocType::NC}, {"UC", EcedocType::NC}, {"ON", EcedocType::ON},
};

// ---- Record kinds: the layout of a tag's record in a document type ----

enum class RecordId : std::uint8_t {
  PROLOG,
  HDR010PQ,
  HDR010OS,
  HDR010PP,
  HDR010NC,
  HDR010ON,
  HDR020ON,
  HDR030ON,
  HDR040ON,
  ITM010ON,
  ITM010OS,
};

struct RecordKind {
  RecordId id;
  TagKind tag;
  bool anyType;  // the row holds in every document type not matched above it
  EcedocType type;
  const char* heading;
  const RecordLayout* layout;
};

constexpr bool kAny = true, kOnly = false;

constexpr RecordKind kRecords[] = {
    // clang-format off
    // record            tag              in document type        heading        layout
    {RecordId::PROLOG,   TagKind::PROLOG, kAny,  EcedocType::None, "<PROLOG>",   &kProlog},
    {RecordId::HDR010PQ, TagKind::HDR010, kOnly, EcedocType::PQ,   "<HDR010>PQ", &kHdr010Pq},
    {RecordId::HDR010OS, TagKind::HDR010, kOnly, EcedocType::OS,   "<HDR010>OS", &kHdr010Os},
    {RecordId::HDR010PP, TagKind::HDR010, kOnly, EcedocType::PP,   "<HDR010>PP", &kHdr010Pp},
    {RecordId::HDR010NC, TagKind::HDR010, kOnly, EcedocType::NC,   "<HDR010>NC", &kHdr010Nc},
    {RecordId::HDR010ON, TagKind::HDR010, kOnly, EcedocType::ON,   "<HDR010>ON", &kHdr010On},
    {RecordId::HDR020ON, TagKind::HDR020, kOnly, EcedocType::ON,   "<HDR020>ON", &kHdr020On},
    {RecordId::HDR030ON, TagKind::HDR030, kOnly, EcedocType::ON,   "<HDR030>ON", &kHdr030On},
    {RecordId::HDR040ON, TagKind::HDR040, kOnly, EcedocType::ON,   "<HDR040>ON", &kHdr040On},
    {RecordId::ITM010ON, TagKind::ITM010, kOnly, EcedocType::ON,   "<ITM010>ON", &kItm010On},
    {RecordId::ITM010OS, TagKind::ITM010, kAny,  EcedocType::None, "<ITM010>OS", &kItm010Os},
    // clang-format on
};

// The record kind of `tag` in a document of `type`, or null when the tag has
// no layout there (an HDR010 before any PROLOG, an HDR020 outside an ON
// document).
const RecordKind* recordFor(TagKind tag, EcedocType type) {
  for (const RecordKind& kind : kRecords)
    if (kind.tag == tag && (kind.anyType || kind.type == type)) return &kind;
  return nullptr;
}

void printRecordOf(const Report& r, const RecordKind& kind, ByteView record) {
  printHeading(r, kind.heading);
  printRecord(r, *kind.layout, record);
  r.out().flush();
}

// ---- Summary items ----

enum class When : std::uint8_t {
  Always,      // the trimmed value, even when empty
  IfNotEmpty,  // left out when the trimmed value is empty
  Masked,      // eight asterisks for a value that is not empty
  AsItStands,  // the characters untrimmed, up to a zero byte
};

// A field of a layout, or its first `width` bytes.
struct Span {
  std::uint32_t offset, width;
};
template <std::size_t N>
consteval Span field(const FieldRow (&rows)[N], std::string_view name, std::uint32_t width = 0) {
  for (const FieldRow& row : rows)
    if (name == row.name) return {row.offset, width ? width : row.width};
  throw "no such field";  // a compile-time error
}

// Each item is written as the prefix, the value and ") ".
struct SummaryItem {
  RecordId record;
  const char* prefix;
  Span value;
  When when;
};

constexpr SummaryItem kItems[] = {
    // clang-format off
    // record            prefix      value                                                     written
    {RecordId::PROLOG,   "Type(",    field(kPrologRows, "NC_MsgType", 2),                      When::AsItStands},
    {RecordId::HDR010PQ, "M(",       field(kHdr010PqRows, "NC_ProductNumber"),                 When::Always},
    {RecordId::HDR010PQ, "Q(",       field(kHdr010PqRows, "NC_ProductQuanty"),                 When::Always},
    {RecordId::HDR010OS, "PO(",      field(kHdr010OsRows, "NC_OrderRefNumber"),                When::IfNotEmpty},
    {RecordId::HDR010OS, "S(",       field(kHdr010OsRows, "NC_OrderStatus"),                   When::Always},
    {RecordId::HDR010PP, "M(",       field(kHdr010PpRows, "NC_ProductNumber", 10),             When::Always},
    {RecordId::HDR010PP, "P(",       field(kHdr010PpRows, "NC_ProductPrice"),                  When::Always},
    {RecordId::HDR010NC, "C(",       field(kHdr010NcRows, "NC_LoginId"),                       When::Always},
    {RecordId::HDR010NC, "PW(",      field(kHdr010NcRows, "NC_Password"),                      When::Masked},
    {RecordId::HDR010NC, "N(",       field(kHdr010NcRows, "NC_LastName"),                      When::Always},
    {RecordId::HDR010ON, "PO(",      field(kHdr010OnRows, "NC_OrderRefNumber"),                When::Always},
    {RecordId::HDR020ON, "C(",       field(kHdr020OnRows, "NC_ShopperLoginID"),                When::Always},
    {RecordId::ITM010ON, "\n\tM(",   field(kItm010OnRows, "NC_ItemProductNumber"),             When::IfNotEmpty},
    {RecordId::ITM010ON, "Q(",       field(kItm010OnRows, "NC_ItemProductQuantity"),           When::Always},
    {RecordId::ITM010OS, "\n\tD(",   field(kItm010OsRows, "NC_ItemComment", 60),               When::Always},
    {RecordId::ITM010OS, "O(",       field(kItm010OsRows, "NC_MerchantOrderNumber"),           When::Always},
    {RecordId::ITM010OS, "IS(",      field(kItm010OsRows, "NC_OrderItemStatus"),               When::Always},
    // clang-format on
};

void writeItems(const Report& r, RecordId id, ByteView record) {
  for (const SummaryItem& item : kItems) {
    if (item.record != id) continue;
    ByteView bytes = record.sub(item.value.offset, item.value.width);
    std::string value = item.when == When::AsItStands ? std::string(bytes.text())
                                                      : copyTrimmed(bytes, static_cast<int>(item.value.width));
    if (item.when == When::IfNotEmpty && value.empty()) continue;
    if (item.when == When::Masked && !value.empty()) value = "********";
    r.write(item.prefix + value + ") ");
  }
}

// ---- The walk ----

constexpr std::size_t kUnknownTagText = 40;

// Whether a credential holds anything but spaces in the bytes the message
// has (a blank one is no secret, as in the record printers).
bool holdsSecret(ByteView field) {
  for (std::size_t i = 0; i < field.size(); ++i)
    if (field.at(i) != ' ') return true;
  return false;
}

// "Unknown Tag (%.40s)". When the bytes are the record of a tag that had no
// layout where it stood (an HDR010 before any PROLOG), the record's kind is
// still known from its tag: every byte of the line that falls inside a
// credential of a layout that tag can have (a shopper registration's
// password) is shown as "*", unless the credential is blank.
void printUnknownTag(const Report& r, ByteView rest, TagKind recordOf) {
  std::string text = previewText(rest, kUnknownTagText);
  if (recordOf != TagKind::Plain) {
    for (const RecordKind& kind : kRecords) {
      if (kind.tag != recordOf) continue;
      for (const FieldRow& row : kind.layout->rows) {
        if (row.show != Show::Secret || !holdsSecret(rest.sub(row.offset, row.width))) continue;
        for (std::size_t i = row.offset; i < text.size() && i - row.offset < row.width; ++i) text[i] = '*';
      }
    }
  }
  r.write("Unknown Tag (" + text + ")\n");
}

enum class Walk : std::uint8_t { Detailed, Summary };

void walk(const Report& r, ByteView body, Walk mode) {
  const bool detailed = mode == Walk::Detailed;
  EcedocType type = EcedocType::None;
  std::size_t pos = 0;  // never past the end of the body
  // The tag whose record stands at `pos` without a layout (Plain: none).
  TagKind recordWithoutLayout = TagKind::Plain;
  // A single byte left at the end is never looked at.
  while (body.size() - pos >= 2) {
    const Tag* tag = tagAt(body, pos);
    if (!tag) return printUnknownTag(r, body.from(pos), recordWithoutLayout);
    recordWithoutLayout = TagKind::Plain;
    pos += tag->text.size();
    ByteView rest = body.from(pos);
    std::size_t length = 0;
    switch (tag->kind) {
      case TagKind::Plain:
        if (detailed) printHeading(r, tag->text);
        continue;
      case TagKind::DATUSR:
        length = kDatusrFixedLength + std::size_t{datusrValueLength(rest)};
        if (detailed) printDATUSR(r, rest.sub(0, length));
        break;
      default: {
        if (tag->kind == TagKind::PROLOG) type = docTypeECEDOC(rest);
        // The summary steps over HDR020, HDR030 and HDR040 records by their
        // ON lengths in every document.
        bool onAlways =
            !detailed && (tag->kind == TagKind::HDR020 || tag->kind == TagKind::HDR030 || tag->kind == TagKind::HDR040);
        const RecordKind* kind = recordFor(tag->kind, onAlways ? EcedocType::ON : type);
        if (!kind) {
          // No layout here: the walk goes on with the record's first byte.
          if (detailed) printHeading(r, tag->text);
          recordWithoutLayout = tag->kind;
          continue;
        }
        length = kind->layout->length;
        ByteView record = rest.sub(0, length);
        if (detailed)
          printRecordOf(r, *kind, record);
        else
          writeItems(r, kind->id, record);
        break;
      }
    }
    // A record that runs past the end of the body ends the walk.
    pos += length < body.size() - pos ? length : body.size() - pos;
  }
}

}  // namespace

EcedocType docTypeECEDOC(ByteView code) {
  for (const TypeCode& t : kTypeCodes)
    if (code.startsWith(t.code)) return t.type;
  return EcedocType::None;
}

void formatECEDOC(const Report& r, ByteView body) { walk(r, body, Walk::Detailed); }

void summarizeECEDOC(const Report& r, ByteView body) { walk(r, body, Walk::Summary); }

std::uint32_t ecedoc::datusrValueLength(ByteView record) {
  // Nine characters at most take part, so the number cannot overflow.
  const FieldRow& lengthRow = rowNamed(kDatusrRows, "FieldLength");
  ByteView digits = record.sub(lengthRow.offset, lengthRow.width);
  std::size_t i = 0;
  auto isSpace = [](std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < digits.size() && isSpace(digits.at(i))) ++i;
  bool negative = false;
  if (i < digits.size() && (digits.at(i) == '+' || digits.at(i) == '-')) negative = digits.at(i++) == '-';
  std::uint32_t n = 0;
  for (; i < digits.size() && digits.at(i) >= '0' && digits.at(i) <= '9'; ++i) n = n * 10 + (digits.at(i) - '0');
  return negative ? 0 : n;
}

void printDATUSR(const Report& r, ByteView record) {
  printHeading(r, "<DATUSR>OS");
  printRecord(r, kDatusr, record);
  // The value is as wide as the record says; the field line shows at most
  // its first 15 characters and copies no more than its line holds.
  std::uint32_t n = datusrValueLength(record);
  printFieldText(r, "FieldValue", static_cast<int>(n), record.sub(kDatusrFixedLength, n), "");
  r.out().flush();
}

}  // namespace cap
