#include "base/command_line.h"

#include <cctype>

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

}  // namespace cap
