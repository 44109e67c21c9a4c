// Fuzz harness: the detailed report of an arbitrary body, with and without
// the detailed option, with the definitions of samples/definitions (copied
// next to the harness) available to the IDoc engine. Each input gets a fresh
// definition store, so what an input does never depends on the inputs run
// before it, and a finding reproduces on its own input.
#include <cstdint>
#include <string>
#include <vector>

#include "base/report.h"
#include "dispatch/dispatch.h"
#include "idoc/definition_store.h"
#include "mq/mqmd.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string programDirectory = cap::platform::programDirectory();
  cap::DefinitionStore definitions(programDirectory);
  cap::DiscardSink out, console, error;
  cap::Report report(out, console, error);
  cap::Mqmd md = cap::defaultDescriptor();
  for (bool detailed : {false, true}) {
    report.detailed = detailed;
    // The dispatcher repairs header words in place: give it its own copy,
    // exactly as long as the body, so any read past the end is caught.
    std::vector<std::uint8_t> body(data, data + size);
    cap::printMessage(report, definitions, &md, cap::MutableBytes(body.data(), body.size()));
  }
  return 0;
}
