// The command-line rules siphon and capload share: an option is "-", a
// letter (either case) and its value, written behind the letter or behind a
// colon ("-c3", "-c:3"); an empty value may take the next argument. A
// program serves a fixed set of letters and refuses every other one, and
// every argument that looks like a long option typed with one dash.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/long_options.h"

namespace cap {

struct OptionArgument {
  char letter = '\0';  // lower case; '\0' for a lone "-"
  std::string value;   // behind the letter, a leading colon dropped
};

// Reads an argument that begins with "-".
OptionArgument readOption(const std::string& arg);

// The next-argument rule: an empty value takes the next argument when that
// does not begin with "-" (and `i` moves past it).
void takeNextArgument(std::string& value, const std::vector<std::string>& args, std::size_t& i);

// A letter a program serves, and whether a value follows it.
struct LetterOption {
  char letter;  // lower case
  bool takesValue;
};

// An argument that begins with one "-", checked against the letters a
// program serves and its long options. Refused: a lone "-", a letter the
// program does not serve, a letter that takes no value with more behind it
// ("-dry-run", "-browse"), a long option's name written with one dash,
// with or without "=" ("-help", "-version=x"), and a value glued to its
// letter that holds "=" ("-older-then=2h"; "-o:a=b" and "-o a=b" stay
// served). Those that look like a long
// option typed with one dash (more than one character behind the dash)
// carry the hint that long options begin with "--".
std::optional<Refusal> refuseLetterOption(std::span<const LetterOption> letters,
                                          std::span<const LongOption> longOptions, const std::string& arg);

// A whole number: an optional sign and decimal digits, nothing else, within
// a long.
bool readWholeNumber(std::string_view text, long& number);

}  // namespace cap
