// The detailed report dispatcher: the MQMD dump, the MQ headers peeled off
// the front (dispatch/message_kinds.h), each printed with -d, then the body
// handed to the formatter of its kind; then the body as text and as a hex
// dump when they are asked for.
#include "dispatch/dispatch.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/hex_dump.h"
#include "dispatch/display_charset.h"
#include "dispatch/message_kinds.h"
#include "mq/envelope_headers.h"
#include "mq/iih.h"
#include "mq/mqmd_dump.h"
#include "mq/rfh_xml.h"
#include "records/ims_records.h"

namespace cap {
namespace {

// What the detailed report shows of a peeled header: with -d its dump; a
// dead-letter header's reason in every mode.
void printHeader(const Report& r, const PeeledHeader& h) {
  switch (h.type) {
    case PeeledHeader::Type::Envelope:
      if (r.detailed) printEnvelope(r, *h.envelope, h.bytes.sub(0, h.length));
      if (isDeadLetterHeader(*h.envelope)) r.write(deadLetterReasonLine(h.bytes));
      break;
    case PeeledHeader::Type::RFH:
      printRFH(r, h.bytes);
      break;
    case PeeledHeader::Type::IIH:
      printIIH(r, h.bytes.sub(0, h.length));
      break;
  }
}

// The body behind the headers in the report `r` (the one that converts,
// with --convert).
void reportBody(const Report& r, DefinitionStore& definitions, const PeeledBody& peeled, ByteView start,
                ByteView rest) {
  if (peeled.broken) {
    printUnknownType(r, rest);
    return;
  }
  if (peeled.iih) {
    // Behind an MQIIH there is always an inventory record.
    if (rest.size() <= ims::kConfirmLength)
      printConfirm(r, rest);
    else
      printUpdateDelivery(r, rest);
    return;
  }
  if (const MessageKind* kind = messageKind(ReportMode::Detailed, start, rest))
    kind->format(r, definitions, rest);
  else
    printUnknownType(r, rest);
}

void printBodyText(const Report& r, ByteView rest) {
  r.write(rest.chars());
  if (rest.empty() || rest.at(rest.size() - 1) != '\n') r.write("\n");
}

// The report itself; writes the body text of --body when asked for and
// the body was converted. Returns where the body behind the peeled headers
// begins, and whether it wrote the body text.
struct Reported {
  std::size_t restAt;
  bool textWritten;
};
Reported reportMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, MutableBytes body,
                       const BodyDisplay& show, bool bodyText) {
  printMQMD(r, md, body.view());
  DataCharset charset = charsetOfDescriptor(md);
  PeeledBody peeled = peelHeaders(body, ReportMode::Detailed, [&](const PeeledHeader& h) {
    printHeader(r, h);
    charset = charsetBehind(h, charset);
  });
  if (show.ccsid != 0) charset.ccsid = show.ccsid;
  // What the peel left is always the tail of the body.
  const std::size_t restAt = body.size() - peeled.rest.size();
  ShownBody b(r, peeled);
  if (show.convert) b.convert(charset);
  reportBody(b.report(), definitions, peeled, b.start, b.rest);
  const bool textWritten = bodyText && b.converted();
  if (textWritten) printBodyText(b.report(), b.rest);
  return {restAt, textWritten};
}

}  // namespace

void printMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, MutableBytes body, BodyDisplay show) {
  if (!show.text && !show.hex) {
    reportMessage(r, definitions, md, body, show, false);
    return;
  }

  // The report repairs header words in place; the displays behind it show
  // the bytes as they arrived, so the report gets a copy.
  const ByteView arrived = body.view();
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[arrived.size()]);
  if (!copy) {
    r.error().write("Unable to hold a copy of the message for --body or --hex; the report alone follows\n");
    reportMessage(r, definitions, md, body, show, false);
    return;
  }
  const std::size_t copied = arrived.copyTo(copy.get(), arrived.size());
  const Reported reported = reportMessage(r, definitions, md, MutableBytes(copy.get(), copied), show, show.text);
  if (show.text && !reported.textWritten) printBodyText(r, arrived.from(reported.restAt));
  if (show.hex) writeHexDump(r.out(), arrived);
}

}  // namespace cap
