// The command-line rules siphon and capload share: an option is "-", a
// letter (either case) and its value, written behind the letter or behind a
// colon ("-c3", "-c:3"); an empty value may take the next argument.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

}  // namespace cap
