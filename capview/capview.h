// capview: reads capture files, one or many through file-name patterns, and
// prints for each message a detailed report or a one-line summary entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/long_options.h"
#include "base/report.h"

namespace cap {

class DefinitionStore;

struct CapviewOptions {
  std::vector<std::string> patterns;      // the first argument, then every plain argument
  bool summary = false;                   // -s
  bool detailed = false;                  // -d
  std::optional<std::string> outputFile;  // -o
  bool bodyText = false;                  // --body
  bool hex = false;                       // --hex
  bool json = false;                      // --json: one JSON line per message
  bool stats = false;                     // --stats: one report over every message
  bool convert = false;                   // --convert[=CCSID]
  std::int32_t convertCcsid = 0;          // the CCSID given, 0 for none
  Refusal refusal;                        // why a command line is refused (ParseOutcome::Refused)
};

enum class ParseOutcome {
  Ok,
  MissingArgument,
  InvalidFilename,
  Refused,  // a long option capview does not know, or options that exclude each other: options.refusal says which
  Help,     // --help
  Version,  // --version
};

// Reads the command line (without the program name). An option begins with
// "-" and is chosen by its second character in either letter case; other
// letters are ignored. The first argument is always a pattern, but for
// --help and --version, which answer wherever they stand. A long option
// ("--name") that capview does not know is refused, and so are --hex and
// --body beside -s, --json or --stats (they show no detailed report), and
// --json beside --stats.
ParseOutcome parseCapviewArguments(const std::vector<std::string>& args, CapviewOptions& options);

// Runs capview: banner, options, reports. Progress lines go to `console`,
// the reports to `console` or the -o file, failures of the -o file and
// why a file could not be opened to `error`. With --json and no -o file,
// `console` carries the JSON alone and every other line goes to `error`.
// `runStart` (hundredths of a second since 1970, UTC) is the moment the
// ages of --stats count from; none: the wall clock's time at the start.
// Returns the exit code.
int runCapview(const std::vector<std::string>& args, Sink& console, Sink& error, DefinitionStore& definitions,
               std::optional<std::int64_t> runStart = std::nullopt);

}  // namespace cap
