// The detailed report dispatcher: the MQMD dump, the MQ headers peeled off
// the front, each shown as the registry says (dispatch/message_kinds.h),
// then the body handed to the formatter of its kind; then the body as text
// and as a hex dump when they are asked for.
#include "dispatch/dispatch.h"

#include <string>

#include "base/hex_dump.h"
#include "dispatch/message_kinds.h"
#include "mq/mqmd_dump.h"

namespace cap {
namespace {

// The report itself; returns where the body behind the peeled headers
// begins.
std::size_t reportMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, ByteView body) {
  printMQMD(r, md, body);
  PeeledBody peeled = peelHeaders(body, ReportMode::Detailed, [&](const PeeledHeader& h) { h.kind->print(r, h); });
  if (const MessageKind* kind = messageKind(ReportMode::Detailed, peeled))
    kind->format(r, definitions, peeled.rest);
  else
    printUnknownType(r, peeled.rest);
  // What the peel left is always the tail of the body.
  return body.size() - peeled.rest.size();
}

void printBodyText(const Report& r, ByteView rest) {
  r.write(rest.chars());
  if (rest.empty() || rest.at(rest.size() - 1) != '\n') r.write("\n");
}

}  // namespace

void printMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, ByteView body, BodyDisplay show) {
  const std::size_t restAt = reportMessage(r, definitions, md, body);
  if (show.text) printBodyText(r, body.from(restAt));
  if (show.hex) writeHexDump(r.out(), body);
}

}  // namespace cap
