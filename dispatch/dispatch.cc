// The detailed report dispatcher: the MQMD dump, the MQ headers peeled off
// the front (dispatch/message_kinds.h), each printed with -d, then the body
// handed to the formatter of its kind.
#include "dispatch/dispatch.h"

#include <string>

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

}  // namespace

void printMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, MutableBytes body) {
  printMQMD(r, md, body.view());
  PeeledBody peeled = peelHeaders(body, ReportMode::Detailed, [&](const PeeledHeader& h) { printHeader(r, h); });
  ByteView rest = peeled.rest.view();
  if (peeled.broken) return printUnknownType(r, rest);
  if (peeled.iih) {
    // Behind an MQIIH there is always an inventory record.
    if (rest.size() <= ims::kConfirmLength)
      printConfirm(r, rest);
    else
      printUpdateDelivery(r, rest);
    return;
  }
  if (const MessageKind* kind = messageKind(ReportMode::Detailed, peeled.start, rest))
    kind->format(r, definitions, rest);
  else
    printUnknownType(r, rest);
}

}  // namespace cap
