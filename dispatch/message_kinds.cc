// The registry of headers and message kinds, the header peel, and what each
// report shows of a body of no known kind.
#include "dispatch/message_kinds.h"

#include <string>

#include "base/field_printer.h"
#include "idoc/idoc_engine.h"
#include "idoc/idoc_summary.h"
#include "mq/envelope_headers.h"
#include "mq/iih.h"
#include "mq/mq_headers.h"
#include "mq/rfh_xml.h"
#include "mq/testabr.h"
#include "records/ecedoc.h"
#include "records/ims_records.h"
#include "records/pos_log.h"
#include "records/xml_order.h"

namespace cap {
namespace {

// A CICS bridge header is 180 bytes; the text behind it is the body.
constexpr std::size_t kCihLength = 180;

// ---- Headers

HeaderShape checkWrapping(ByteView header) {
  const EnvelopeKind* kind = envelopeAt(header);
  return kind ? checkEnvelope(header, *kind) : HeaderShape{};
}
void printWrapping(const Report& r, const PeeledHeader& h) {
  if (r.detailed) printEnvelope(r, *envelopeAt(h.bytes), h.bytes.sub(0, h.length), h.order);
}
void writeDeadLetterLine(const Report& r, const PeeledHeader& h) { r.write(deadLetterReasonLine(h.bytes, h.order)); }
void printDeadLetter(const Report& r, const PeeledHeader& h) {
  printWrapping(r, h);
  writeDeadLetterLine(r, h);
}
void printRfhHeader(const Report& r, const PeeledHeader& h) { printRFH(r, h.bytes, h.order); }
void printIihHeader(const Report& r, const PeeledHeader& h) { printIIH(r, h.bytes.sub(0, h.length), h.order); }

using Place = HeaderKind::Place;

// clang-format off
constexpr HeaderKind kHeaders[] = {
    // StrucId  detailed             summary          check          detailed report   summary              IMS record
    {"DLH ",    Place::Wrapping,     Place::Wrapping, checkWrapping, printDeadLetter,  writeDeadLetterLine, false},
    {"XQH ",    Place::Wrapping,     Place::Wrapping, checkWrapping, printWrapping,    nullptr,             false},
    {"MDE ",    Place::Wrapping,     Place::Wrapping, checkWrapping, printWrapping,    nullptr,             false},
    {"RFH ",    Place::Start,        Place::Start,    checkRfh,      printRfhHeader,   nullptr,             false},
    {"IIH ",    Place::BehindStart,  Place::Start,    checkIih,      printIihHeader,   nullptr,             true},
};
// clang-format on

// ---- Kinds

bool isEcedoc(ByteView v) { return v.startsWith("<ECEDOC>"); }
bool isCics(ByteView v) { return v.startsWith("CIH "); }
bool isXml(ByteView v) { return v.startsWith("<"); }
bool isXmlDeclaration(ByteView v) { return v.startsWith("<?"); }
bool isIdoc(ByteView v) { return v.startsWith("EDI_DC") || v.startsWith("SAPH"); }
bool isPosLog(ByteView v) { return v.size() >= 3 && v.at(0) == '"' && v.at(2) == ':'; }
bool isTestabr(ByteView v) { return v.startsWith("TESTABR "); }

// The detailed report of each kind.
void formatEcedoc(const Report& r, DefinitionStore&, ByteView rest) { formatECEDOC(r, rest); }
void formatCics(const Report& r, DefinitionStore&, ByteView rest) {
  if (rest.size() < kCihLength) return printUnknownType(r, rest);
  r.write(std::string(rest.from(kCihLength).text()) + "\n\n");
}
void formatXml(const Report& r, DefinitionStore&, ByteView rest) {
  printLine(r, "XML Message");
  printXML(r, rest);
}
void formatIdoc(const Report& r, DefinitionStore& definitions, ByteView rest) { parseMessage(r, definitions, rest); }
void formatPosLog(const Report& r, DefinitionStore&, ByteView rest) { formatPOSLog(r, rest); }
void formatTestabr(const Report& r, DefinitionStore&, ByteView rest) { printTESTABR(r, rest); }
// Behind an MQIIH there is always an inventory record.
void formatIms(const Report& r, DefinitionStore&, ByteView rest) {
  if (rest.size() <= ims::kConfirmLength)
    printConfirm(r, rest);
  else
    printUpdateDelivery(r, rest);
}

// The summary items of each kind.
void summarizeCics(const Report& r, ByteView rest) {
  if (rest.size() < kCihLength) return summarizeUnknownType(r, rest);
  r.write(std::string(rest.from(kCihLength).text()) + "\n");
}

using At = MessageKind::At;
constexpr MessageKind::Test kNever{At::Never, nullptr};

// The table is laid out column for column; the formatter leaves it so.
// clang-format off
constexpr MessageKind kKinds[] = {
    // clang-format off
    // name       detailed report                 summary                              format         summarize
    {"IMS",       {At::ImsRecord, nullptr},       kNever,                              formatIms,     nullptr},
    {"ECEDOC",    {At::Rest, isEcedoc},           {At::Rest, isEcedoc},                formatEcedoc,  summarizeECEDOC},
    {"CICS",      {At::Rest, isCics},             {At::Start, isCics},                 formatCics,    summarizeCics},
    {"XML",       {At::Rest, isXml},              {At::Start, isXmlDeclaration},       formatXml,     summarizeXMLOrder},
    {"IDoc",      {At::Rest, isIdoc},             {At::Rest, isIdoc},                  formatIdoc,    summarizeIDOC},
    {"POS log",   {At::Rest, isPosLog},           kNever,                              formatPosLog,  nullptr},
    {"TESTABR",   {At::Rest, isTestabr},          kNever,                              formatTestabr, nullptr},
    // clang-format on
};
// clang-format on

}  // namespace

PeeledBody peelHeaders(ByteView body, ReportMode mode, const std::function<void(const PeeledHeader&)>& onHeader) {
  PeeledBody p;
  ByteView rest = body;
  auto placeOf = [&](const HeaderKind& kind) { return mode == ReportMode::Detailed ? kind.detailed : kind.summary; };
  // Takes the header of `kind` off the front; false when its length cannot
  // be right (the peel ends there).
  auto take = [&](const HeaderKind& kind) {
    const HeaderShape shape = kind.check(rest);
    if (shape.length == 0) {
      p.broken = true;
      return false;
    }
    onHeader({&kind, rest, shape.length, shape.order});
    rest = rest.sub(shape.length);
    if (kind.imsRecordBehind) p.imsRecord = true;
    return true;
  };
  auto wrappingAt = [&]() -> const HeaderKind* {
    for (const HeaderKind& kind : kHeaders)
      if (placeOf(kind) == Place::Wrapping && rest.startsWith(kind.strucId)) return &kind;
    return nullptr;
  };
  while (const HeaderKind* kind = wrappingAt())
    if (!take(*kind)) break;
  p.start = body.from(body.size() - rest.size());
  // Then each other header once, in the registry's order.
  for (const HeaderKind& kind : kHeaders) {
    const Place place = placeOf(kind);
    if (p.broken || place == Place::Wrapping) continue;
    if (place == Place::Start && rest.size() != p.start.size()) continue;  // something was peeled at the start
    if (rest.startsWith(kind.strucId)) take(kind);
  }
  p.rest = rest;
  return p;
}

const MessageKind* messageKind(ReportMode mode, const PeeledBody& peeled) {
  if (peeled.broken) return nullptr;
  for (const MessageKind& kind : kKinds) {
    const MessageKind::Test& test = mode == ReportMode::Detailed ? kind.detailed : kind.summary;
    switch (test.at) {
      case At::Never:
        break;
      case At::ImsRecord:
        if (peeled.imsRecord) return &kind;
        break;
      case At::Start:
        if (test.matches(peeled.start)) return &kind;
        break;
      case At::Rest:
        if (test.matches(peeled.rest)) return &kind;
        break;
    }
  }
  return nullptr;
}

void printUnknownType(const Report& r, ByteView rest) {
  r.write("Unknown Message Type:  '" + previewText(rest, kPreviewLength) + "'\n");
}

void summarizeUnknownType(const Report& r, ByteView rest) {
  r.write("Unknown Message Type:\n" + previewText(rest, kPreviewLength) + "\n");
}

}  // namespace cap
