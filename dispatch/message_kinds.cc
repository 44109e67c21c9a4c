// The header peel, the message-kind table of both reports, and what each
// report shows of a body of no known kind.
#include "dispatch/message_kinds.h"

#include <string>

#include "base/field_printer.h"
#include "idoc/idoc_engine.h"
#include "idoc/idoc_summary.h"
#include "mq/mq_headers.h"
#include "mq/rfh_xml.h"
#include "mq/testabr.h"
#include "records/ecedoc.h"
#include "records/pos_log.h"
#include "records/xml_order.h"

namespace cap {
namespace {

// A CICS bridge header is 180 bytes; the text behind it is the body.
constexpr std::size_t kCihLength = 180;
// What a body of no known kind shows of itself.
constexpr std::size_t kUnknownPreview = 50;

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

PeeledBody peelHeaders(MutableBytes body, ReportMode mode, const std::function<void(const PeeledHeader&)>& onHeader) {
  PeeledBody p;
  MutableBytes rest = body;
  // Takes one header off the front: its length once repaired, 0 when that
  // length cannot be right (the peel ends there).
  auto take = [&](PeeledHeader::Type type, const EnvelopeKind* kind, std::size_t len) {
    if (len == 0) {
      p.broken = true;
      return false;
    }
    onHeader({type, kind, rest.view(), len});
    rest = rest.sub(len);
    return true;
  };
  p.start = rest.view();
  while (const EnvelopeKind* kind = envelopeAt(rest.view())) {
    if (!take(PeeledHeader::Type::Envelope, kind, repairEnvelope(rest, *kind))) break;
    p.start = rest.view();
  }
  bool rfh = false;
  if (!p.broken && rest.view().startsWith("RFH ")) rfh = take(PeeledHeader::Type::RFH, nullptr, repairRfh(rest));
  // The summary knows an MQIIH only at the body's start.
  if (!p.broken && rest.view().startsWith("IIH ") && (mode == ReportMode::Detailed || !rfh))
    p.iih = take(PeeledHeader::Type::IIH, nullptr, repairIih(rest));
  p.rest = rest;
  return p;
}

const MessageKind* messageKind(ReportMode mode, ByteView start, ByteView rest) {
  for (const MessageKind& kind : kKinds) {
    const MessageKind::Test& test = mode == ReportMode::Detailed ? kind.detailed : kind.summary;
    if (test.at == At::Never) continue;
    if (test.matches(test.at == At::Start ? start : rest)) return &kind;
  }
  return nullptr;
}

void printUnknownType(const Report& r, ByteView rest) {
  r.write("Unknown Message Type:  '" + previewText(rest, kUnknownPreview) + "'\n");
}

void summarizeUnknownType(const Report& r, ByteView rest) {
  r.write("Unknown Message Type:\n" + previewText(rest, kUnknownPreview) + "\n");
}

}  // namespace cap
