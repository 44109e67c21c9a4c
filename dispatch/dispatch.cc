// The detailed report dispatcher: the MQMD dump, the MQ headers peeled off
// the front, each shown as the registry says (dispatch/message_kinds.h),
// then the body handed to the formatter of its kind; then the body as text
// and as a hex dump when they are asked for.
#include "dispatch/dispatch.h"

#include <string>

#include "base/hex_dump.h"
#include "dispatch/display_charset.h"
#include "dispatch/message_kinds.h"
#include "mq/mqmd_dump.h"

namespace cap {
namespace {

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
Reported reportMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, ByteView body,
                       const BodyDisplay& show) {
  printMQMD(r, md, body);
  DataCharset charset = charsetOfDescriptor(md);
  PeeledBody peeled = peelHeaders(body, ReportMode::Detailed, [&](const PeeledHeader& h) {
    h.kind->print(r, h);
    charset = charsetBehind(h, charset);
  });
  if (show.ccsid != 0) charset.ccsid = show.ccsid;
  // What the peel left is always the tail of the body.
  const std::size_t restAt = body.size() - peeled.rest.size();
  ShownBody b(r, peeled);
  if (show.convert) b.convert(charset);
  if (const MessageKind* kind = messageKind(ReportMode::Detailed, b.peeled()))
    kind->format(b.report(), definitions, b.rest);
  else
    printUnknownType(b.report(), b.rest);
  const bool textWritten = show.text && b.converted();
  if (textWritten) printBodyText(b.report(), b.rest);
  return {restAt, textWritten};
}

}  // namespace

void printMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, ByteView body, BodyDisplay show) {
  const Reported reported = reportMessage(r, definitions, md, body, show);
  if (show.text && !reported.textWritten) printBodyText(r, body.from(reported.restAt));
  if (show.hex) writeHexDump(r.out(), body);
}

}  // namespace cap
