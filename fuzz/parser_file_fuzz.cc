// Fuzz harness: a definition file of arbitrary text read by the definition
// file reader.
#include <cstdint>
#include <string_view>

#include "base/report.h"
#include "idoc/idoc_engine.h"
#include "idoc/parser_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cap::DiscardSink out, console, error;
  cap::Report report(out, console, error);
  report.detailed = true;
  cap::ParseContext ctx;
  ctx.report = &report;
  cap::readParserFile(ctx, cap::ByteView(data, size).chars(), 0);
  return 0;
}
