#include "base/command_line.h"

#include <cctype>
#include <charconv>

namespace cap {

OptionArgument readOption(const std::string& arg) {
  OptionArgument o;
  if (arg.size() > 1) o.letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
  if (arg.size() > 2) o.value = arg.substr(2);
  if (!o.value.empty() && o.value[0] == ':') o.value.erase(0, 1);
  return o;
}

void takeNextArgument(std::string& value, const std::vector<std::string>& args, std::size_t& i) {
  if (value.empty() && i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) value = args[++i];
}

std::optional<Refusal> refuseLetterOption(std::span<const LetterOption> letters,
                                          std::span<const LongOption> longOptions, const std::string& arg) {
  const OptionArgument o = readOption(arg);
  const LetterOption* served = nullptr;
  for (const LetterOption& l : letters)
    if (o.letter != '\0' && l.letter == o.letter) served = &l;
  const bool more = arg.size() > 2;
  // A value glued to its letter that holds "=" is a long option misspelt
  // with one dash ("-older-then=2h" is not -o with "lder-then=2h", which
  // would take a message into a file of that name). Such a value may still
  // be given after ":" or as the next argument.
  const bool gluedAssignment = more && arg[2] != ':' && arg.find('=', 2) != std::string::npos;
  if (served && !spellsLongOption(longOptions, arg) && (served->takesValue || !more) && !gluedAssignment)
    return std::nullopt;
  return Refusal{"Unknown option " + arg + "\n", more ? std::string(kOneDashHint) : std::string()};
}

bool readWholeNumber(std::string_view text, long& number) {
  // from_chars takes a "-" itself, and nothing else in front of the digits.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  }
  long v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  number = v;
  return true;
}

}  // namespace cap
