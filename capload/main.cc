// capload's entry point: the MQ calls are those of the library named by
// SIPHON_MQI_LIBRARY, else those of the built-in local queue manager.
#include <cstdio>
#include <string>
#include <vector>

#include "capload/capload.h"
#include "localqm/select_api.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A write past the file-size limit (the built-in queue manager writes
  // each message to a file) fails the put with its reason, rather than
  // ending the process with a signal.
  cap::platform::failWritesBeyondFileSizeLimit();
  // Ctrl-C, SIGTERM and SIGHUP let the unit of work in hand finish.
  cap::platform::catchTerminationSignals();
  // On a terminal, control bytes of messages and names show as "?".
  cap::FileSink out(stdout, cap::platform::terminalCharsetOf(stdout));
  cap::FileSink standardError(stderr, cap::platform::terminalCharsetOf(stderr));
  cap::OrderedErrorSink err(standardError, out);
  const cap::mqi::MqApiSource source = cap::localqm::chosenMqApiSource();
  int code = cap::runCapload(args, source, cap::CaploadIo{out, err});
  out.flush();
  if (!out.ok() && code == 0) {
    std::fputs("Unable to write standard output\n", stderr);
    code = 1;
  }
  if (int caught = cap::platform::terminationSignal()) {
    // Ended as the signal would have ended it, once the closing lines are
    // out, so that a calling shell stops as it would.
    std::fflush(stderr);
    cap::platform::endBySignal(caught);
  }
  return code;
}
