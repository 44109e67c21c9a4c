// capload's entry point: the MQ calls are those of the library named by
// SIPHON_MQI_LIBRARY, else those of the built-in local queue manager.
#include <cstdio>
#include <string>
#include <vector>

#include "capload/capload.h"
#include "localqm/select_api.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A write past the file-size limit (the built-in queue manager writes
  // each message to a file) fails the put with its reason, rather than
  // ending the process with a signal.
  cap::platform::failWritesBeyondFileSizeLimit();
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
  return code;
}
