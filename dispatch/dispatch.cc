// The detailed report dispatcher: the MQMD dump, the MQ headers peeled off
// the front (dispatch/message_kinds.h), each printed with -d, then the body
// handed to the formatter of its kind; then the body as text and as a hex
// dump when they are asked for.
#include "dispatch/dispatch.h"

#include <memory>
#include <new>
#include <string>

#include "base/hex_dump.h"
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

// The report itself; returns where the body behind the peeled headers
// begins.
std::size_t reportMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, MutableBytes body) {
  printMQMD(r, md, body.view());
  PeeledBody peeled = peelHeaders(body, ReportMode::Detailed, [&](const PeeledHeader& h) { printHeader(r, h); });
  // What the peel left is always the tail of the body.
  const std::size_t restAt = body.size() - peeled.rest.size();
  ByteView rest = peeled.rest.view();
  if (peeled.broken) {
    printUnknownType(r, rest);
    return restAt;
  }
  if (peeled.iih) {
    // Behind an MQIIH there is always an inventory record.
    if (rest.size() <= ims::kConfirmLength)
      printConfirm(r, rest);
    else
      printUpdateDelivery(r, rest);
    return restAt;
  }
  if (const MessageKind* kind = messageKind(ReportMode::Detailed, peeled.start, rest))
    kind->format(r, definitions, rest);
  else
    printUnknownType(r, rest);
  return restAt;
}

void printBodyText(const Report& r, ByteView rest) {
  r.write(rest.chars());
  if (rest.empty() || rest.at(rest.size() - 1) != '\n') r.write("\n");
}

}  // namespace

void printMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, MutableBytes body, BodyDisplay show) {
  if (!show.text && !show.hex) {
    reportMessage(r, definitions, md, body);
    return;
  }
  // The report repairs header words in place; the displays behind it show
  // the bytes as they arrived, so the report gets a copy.
  const ByteView arrived = body.view();
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[arrived.size()]);
  if (!copy) {
    r.error().write("Unable to hold a copy of the message for --body or --hex; the report alone follows\n");
    reportMessage(r, definitions, md, body);
    return;
  }
  const std::size_t copied = arrived.copyTo(copy.get(), arrived.size());
  const std::size_t restAt = reportMessage(r, definitions, md, MutableBytes(copy.get(), copied));
  if (show.text) printBodyText(r, arrived.from(restAt));
  if (show.hex) writeHexDump(r.out(), arrived);
}

}  // namespace cap
