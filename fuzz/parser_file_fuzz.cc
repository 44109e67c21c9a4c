// Fuzz harness: a definition file of arbitrary text read into a fresh
// definition cache.
#include <cstdint>
#include <string_view>

#include "base/report.h"
#include "idoc/definition_store.h"
#include "idoc/idoc_engine.h"
#include "idoc/parser_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cap::DiscardSink out, console, error;
  cap::Report report(out, console, error);
  report.detailed = true;
  cap::DefinitionStore store("/nonexistent/");
  cap::ParseContext ctx;
  ctx.report = &report;
  cap::ParserFileReader(store, ctx, cap::ByteView(data, size).chars()).read();
  return 0;
}
