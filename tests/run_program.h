// Runs one of the project's programs as a child process for a test: its
// arguments, extra environment and working directory, its standard output
// and standard error captured, its exit status and peak memory returned.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cap::testing {

// For RunOptions::inChild: SIGINT, SIGTERM and SIGHUP at their default
// action and unblocked, as a shell hands them to a program it starts,
// whatever this process does with them; the signal `ignored` (0: none) is
// set to be ignored instead.
void resetTerminationSignals(int ignored = 0);

struct RunOptions {
  std::string program;            // path of the executable
  std::vector<std::string> args;  // without the program name
  std::vector<std::string> env;   // "NAME=VALUE" set on top of this process's environment
  std::string workDir;            // "" keeps the current directory
  // Runs in the child between fork and exec (async-signal-safe calls only:
  // setrlimit, setuid, ...).
  std::function<void()> inChild;
  // Stop reading standard output after this many bytes and close it, as
  // `| head -c N` would.
  std::optional<std::size_t> closeOutputAfter;
  // startProgram: standard output into this file (created or emptied)
  // rather than thrown away.
  std::string outputFile;
};

struct RunResult {
  std::string out, err;
  bool exited = false;  // ended by exit (else by a signal)
  int exitCode = -1;    // when exited
  int signal = 0;       // when ended by a signal
  long maxRssKb = 0;    // the child's peak resident memory
};

// SIGPIPE is reset to its default action in the child, whatever this
// process does with it.
RunResult runProgram(const RunOptions& options);

// Runs the program with standard output, standard error or both on a
// pseudo-terminal in raw mode, so that every byte it writes there arrives
// as written. `out` holds what standard output got, `err` what standard
// error got; with both on the terminal, `out` holds what the terminal got
// and `err` stays empty.
enum class OnTerminal { Output, Error, OutputAndError };
RunResult runOnTerminal(const RunOptions& options, OnTerminal streams);

// Starts the program without waiting for it, its standard output and
// standard error thrown away (the options' output limit does not apply;
// standard output goes to the options' output file when one is named);
// -1 when it cannot be started. waitForProgram gives its wait status.
pid_t startProgram(const RunOptions& options);
int waitForProgram(pid_t pid);

// The path of a program built by this project.
std::string builtProgram(const std::string& name);

}  // namespace cap::testing
