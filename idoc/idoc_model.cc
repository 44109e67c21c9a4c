// The engine's log.
#include "idoc/idoc_model.h"

#include <cstdarg>

namespace cap {

void engineLog(const ParseContext& ctx, int level, const char* fmt, ...) {
  // Trace notes are dropped before any formatting is done when the context's trace switch is off.
  if (level == kLogTrace && !ctx.trace) return;
  // Without a report, nothing is written at any level.
  if (!ctx.report) return;
  std::va_list ap;
  va_start(ap, fmt);
  std::string text = formatv(fmt, ap);
  va_end(ap);
  Sink& sink = level == kLogTrace ? ctx.report->console() : ctx.report->error();
  sink.write(text);
  sink.flush();
}

}  // namespace cap
