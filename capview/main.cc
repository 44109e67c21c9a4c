// capview's entry point.
#include <cstdio>
#include <string>
#include <vector>

#include "capview/capview.h"
#include "idoc/definition_store.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // argv[0], the program's own path, is left out, so args holds only the given arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  // On a terminal, control bytes of messages and names show as "?".
  cap::FileSink out(stdout, cap::platform::terminalCharsetOf(stdout));
  cap::FileSink standardError(stderr, cap::platform::terminalCharsetOf(stderr));
  cap::OrderedErrorSink err(standardError, out);
  cap::DefinitionStore definitions(cap::platform::programDirectory());
  int code = cap::runCapview(args, out, err, definitions);
  // Flushing first lets a failed buffered write show in out.ok(); a nonzero code from runCapview
  // is kept, and only a run that returned 0 becomes 1.
  out.flush();
  if (!out.ok() && code == 0) {
    std::fputs("Unable to write standard output\n", stderr);
    code = 1;
  }
  return code;
}
