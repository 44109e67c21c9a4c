// Long options, which the three programs share: "--name" with no value, a
// required value ("--name=value" or "--name value") or an optional value
// ("--name=value" only). A name is matched whole and exactly (no
// abbreviations, letter case counts); a value given to an option that takes
// none is refused. Each program declares its long options as a table and
// reads them in its own scan of the command line, where the one-letter
// options keep their own rules (base/command_line.h); nothing is reordered
// and nothing is written by the parser itself.
//
// Every program serves --help (the banner, the usage text from its
// "Syntax:" line on, one line per long option) and --version (the banner,
// then "<program> <version>"), wherever they stand on the command line.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/report.h"

namespace cap {

enum class OptionValue { None, Required, Optional };

struct LongOption {
  std::string_view name;       // without the leading "--"
  OptionValue value;           // whether it takes a value
  std::string_view valueName;  // what the help line calls the value ("" for none)
  std::string_view help;       // one line
};

inline constexpr LongOption kHelpOption{"help", OptionValue::None, "", "Write this text and end"};
inline constexpr LongOption kVersionOption{"version", OptionValue::None, "", "Write the program's version and end"};

// Whether an argument is a long option: it begins with "--".
bool isLongOption(std::string_view arg);

struct LongOptionRead {
  enum Outcome {
    Ok,
    Unknown,          // no option of that name
    UnexpectedValue,  // "=value" behind an option that takes none
    MissingValue,     // a required value that is not there
  };
  Outcome outcome = Unknown;
  const LongOption* option = nullptr;  // the option named (also for a refusal of its value)
  std::optional<std::string> value;    // the value given, if any ("--name=" gives "")
};

// Reads the long option args[i] (an argument that begins with "--"). A
// required value that is not written behind "=" is the next argument, when
// there is one and it does not begin with "-"; `i` then moves past it.
LongOptionRead readLongOption(std::span<const LongOption> table, const std::vector<std::string>& args, std::size_t& i);

// Whether a one-dash argument spells a long option's name, alone or
// followed by "=" ("-help", "-version=x"); letter case is ignored, as it is
// for the one-letter options.
bool spellsLongOption(std::span<const LongOption> table, std::string_view arg);

// --help and --version: the first of the two on the command line (as a
// whole argument), wherever it stands.
enum class InfoRequest { None, Help, Version };
InfoRequest infoRequest(const std::vector<std::string>& args);

// One line per long option, in the usage text's layout: nine blanks, the
// option ("--name", "--name=VALUE" or "--name[=VALUE]"), the help line in
// one column for all.
std::string longOptionHelp(std::span<const LongOption> table);

// A command line that is refused: the line for standard output ("Unknown
// option -z\n") and a hint for standard error ("" for none).
// The exit status of a command line a program refuses.
inline constexpr int kExitUsage = 99;

struct Refusal {
  std::string line;
  std::string hint;
};

inline constexpr std::string_view kOneDashHint = "long options begin with --\n";

// The refusal of a long option that could not be read (`arg` as given).
Refusal refusalOf(const LongOptionRead& read, const std::string& arg);

// What a program writes for --help, for --version and for a refused command
// line, after its banner. `usage` is the usage text in its pieces, the
// first of them the line in front of "Syntax:" ("Required parameter
// missing"), which only a missing argument writes.
void writeHelp(Sink& console, std::span<const char* const> usage, std::span<const LongOption> table);
void writeVersion(Sink& console, std::string_view program);
void writeRefusal(Sink& console, Sink& error, const Refusal& refusal, std::span<const char* const> usage);

// The version of the programs, as the build names it ("1.0.0").
const char* programVersion();

}  // namespace cap
