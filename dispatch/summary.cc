// The summary dispatcher: the time stamp, the MQ headers peeled off the
// front without a word (but for a dead letter's reason), and the items of
// the summariser that the message-kind table chooses
// (dispatch/message_kinds.h).
#include "dispatch/summary.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "dispatch/display_charset.h"
#include "dispatch/message_kinds.h"
#include "mq/envelope_headers.h"

namespace cap {
namespace {

void writeStamp(const Report& r, const LocalTime& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d %02d:%02d:%02d ", t.day, t.hour, t.minute, t.second);
  r.write(stamp);
}

}  // namespace

void summarizeMessage(const Report& r, const Mqmd& md, MutableBytes body, Clock clock,
                      std::optional<std::int32_t> convert) {
  const LocalTime now = clock();
  writeStamp(r, now);
  DataCharset charset = charsetOfDescriptor(&md);
  // Nothing of the headers is shown but why a dead letter is there, right
  // behind the time stamp.
  PeeledBody peeled = peelHeaders(body, ReportMode::Summary, [&](const PeeledHeader& h) {
    if (h.type == PeeledHeader::Type::Envelope && isDeadLetterHeader(*h.envelope))
      r.write(deadLetterReasonLine(h.bytes));
    charset = charsetBehind(h, charset);
  });
  ShownBody b(r, peeled);
  if (convert) {
    if (*convert != 0) charset.ccsid = *convert;
    b.convert(charset);
  }
  const MessageKind* kind = peeled.broken ? nullptr : messageKind(ReportMode::Summary, b.start, b.rest);
  if (kind)
    kind->summarize(b.report(), b.rest);
  else
    summarizeUnknownType(b.report(), b.rest);
  r.write("\n\n");
}

}  // namespace cap
