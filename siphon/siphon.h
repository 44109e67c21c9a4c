// siphon: drains one queue through the MQ interface into capture files
// (generated names in a target directory, or one named file), into detailed
// reports, or nowhere; with -b it browses and leaves the queue as it was.
//
// No message is lost: messages are got under syncpoint and committed only
// once whatever holds them (the capture files and their directory, or a
// flushed report) is safely written; a write that fails backs the open
// batch out, so its messages stay on the queue.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/long_options.h"
#include "base/report.h"
#include "mqi/mq_api.h"
#include "siphon/selection.h"

namespace cap {

class DefinitionStore;

struct SiphonOptions {
  std::string queue;                      // the first argument, always
  std::optional<std::string> targetDir;   // the first plain argument, or -t
  std::optional<std::string> outputFile;  // -o or -n
  std::string queueManager;               // -m; "" the default queue manager
  long countLimit = 0;                    // -c; -f sets 1; 0 or less: no limit
  bool format = false;                    // -f
  bool descriptor = true;                 // -x switches it off
  bool detailed = false;                  // -d
  bool browse = false;                    // -b
  bool bodyText = false;                  // --body, with -f
  bool hex = false;                       // --hex, with -f
  bool json = false;                      // --json: a JSON line per message, with -b or a target
  bool stats = false;                     // --stats: one report at the end, with -b or a target
  bool convert = false;                   // --convert[=CCSID], with -f
  std::int32_t convertCcsid = 0;          // the CCSID given, 0 for none
  // -i and -r: only the messages with this MsgId or CorrelId.
  std::optional<std::array<std::uint8_t, 24>> msgId;
  std::optional<std::array<std::uint8_t, 24>> correlId;
  // --older-than, --contains, --reason and the rest (siphon/selection.h).
  Selection selection;
  // --move-to, --forward and --dry-run (siphon/move.h).
  std::optional<std::string> moveTo;
  bool forward = false;
  bool dryRun = false;
  // What a refused command line is refused for (SiphonParse::Refused).
  Refusal refusal;
};

enum class SiphonParse {
  Ok,
  MissingArgument,
  InvalidFilename,
  InvalidMessageId,
  InvalidCorrelationId,
  Refused,  // an unknown option or an invalid count: options.refusal says which
  Help,     // --help
  Version,  // --version
};

// Reads the command line (without the program name). The first argument is
// the queue name; an option begins with "-" and is chosen by its second
// character in either letter case; a value follows the letter directly or
// after a colon, and an empty value of -c, -m, -o, -n, -i or -r takes the
// next argument when that does not begin with "-". An id (-i, -r) is 48
// hexadecimal digits in either letter case, also written x'...' (as the
// MQMD dump shows it) or x... (what a shell leaves of x'...' unquoted).
// Refused before anything is done: a letter siphon does not serve, a long
// option it does not know, one typed with one dash ("-dry-run", "-help"),
// a -c value that is not a whole number, and --hex or --body without -f
// (they add to the report, and without one the messages would be taken).
// --json and --stats are refused beside each other, beside -f, --hex or
// --body, and without -b or a target (capture files): else they would
// take the messages and keep nothing but the lines they write.
// --help and --version answer wherever they stand.
SiphonParse parseSiphonArguments(const std::vector<std::string>& args, SiphonOptions& options);

// Unit-of-work bounds: a batch is committed after this many messages or
// this much time, whichever comes first.
struct BatchLimits {
  long messages = 200;
  long milliseconds = 1000;
  // The bodies --json or --stats hold for files that have no name yet,
  // beyond which the files in hand are named early (0: as many bytes as
  // the capture writer holds at most).
  std::size_t heldBytes = 0;
};

// Where siphon writes: `console` is standard output (progress lines and
// reports), `error` standard error.
struct SiphonIo {
  Sink& console;
  Sink& error;
};

// Runs siphon; returns the exit code as the process should end with it:
// 128 + N once signal N was noted (platform/signals.h; siphon stops before
// its next get and finishes the batch in hand), else 99 for what is
// refused before connecting (a target inside the local queue manager's
// root, or one that cannot be written), else the low 8 bits of a reason
// code (1 when those would be 0), 1 for a file that could not be written,
// 2 when --move-to or --forward left a selected message where it was, 3
// when -i, -r or a selection took (with -b: browsed) no message.
int runSiphon(const std::vector<std::string>& args, const mqi::MqApiSource& api, SiphonIo io,
              DefinitionStore& definitions, BatchLimits limits = BatchLimits());

}  // namespace cap
