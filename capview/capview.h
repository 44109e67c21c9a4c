// capview: reads capture files, one or many through file-name patterns, and
// prints for each message a detailed report or a one-line summary entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/report.h"

namespace cap {

class DefinitionStore;

struct CapviewOptions {
  std::vector<std::string> patterns;      // the first argument, then every plain argument
  bool summary = false;                   // -s
  bool detailed = false;                  // -d
  std::optional<std::string> outputFile;  // -o
};

enum class ParseOutcome { Ok, MissingArgument, InvalidFilename };

// Reads the command line (without the program name). An option begins with
// "-" and is chosen by its second character in either letter case; the first
// argument is always a pattern.
ParseOutcome parseCapviewArguments(const std::vector<std::string>& args, CapviewOptions& options);

// Runs capview: banner, options, reports. Progress lines go to `console`,
// the reports to `console` or the -o file, failures of the -o file and
// why a file could not be opened to `error`. Returns the exit code.
int runCapview(const std::vector<std::string>& args, Sink& console, Sink& error, DefinitionStore& definitions);

}  // namespace cap
