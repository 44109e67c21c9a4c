// The summary dispatcher: the time stamp, the MQ headers peeled off the
// front without a word (but for what the registry shows of them in a
// summary: a dead letter's reason), and the items of the summariser that
// the message-kind table chooses (dispatch/message_kinds.h).
#include "dispatch/summary.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "dispatch/display_charset.h"
#include "dispatch/message_kinds.h"

namespace cap {
namespace {

void writeStamp(const Report& r, const LocalTime& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d %02d:%02d:%02d ", t.day, t.hour, t.minute, t.second);
  r.write(stamp);
}

}  // namespace

void summarizeMessage(const Report& r, const Mqmd& md, ByteView body, Clock clock,
                      std::optional<std::int32_t> convert) {
  const LocalTime now = clock();
  writeStamp(r, now);
  DataCharset charset = charsetOfDescriptor(&md);
  // Nothing of the headers is shown but why a dead letter is there, right
  // behind the time stamp.
  PeeledBody peeled = peelHeaders(body, ReportMode::Summary, [&](const PeeledHeader& h) {
    if (h.kind->summarize) h.kind->summarize(r, h);
    charset = charsetBehind(h, charset);
  });
  ShownBody b(r, peeled);
  if (convert) {
    if (*convert != 0) charset.ccsid = *convert;
    b.convert(charset);
  }
  if (const MessageKind* kind = messageKind(ReportMode::Summary, b.peeled()))
    kind->summarize(b.report(), b.rest);
  else
    summarizeUnknownType(b.report(), b.rest);
  r.write("\n\n");
}

}  // namespace cap
