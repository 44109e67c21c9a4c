// The terminal test and the locale's character set.
#include "platform/terminal.h"

#include <unistd.h>

#include "platform/process.h"

namespace cap::platform {

TerminalCharset localeCharset() {
  // Only the first variable that is set and not empty decides. A later one that names UTF-8 is
  // never looked at.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string> value = exactEnvironmentValue(name);
    if (!value || value->empty()) continue;
    return localeNamesUtf8(*value) ? TerminalCharset::Utf8 : TerminalCharset::Other;
  }
  return TerminalCharset::Other;
}

std::optional<TerminalCharset> terminalCharsetOf(std::FILE* stream) {
  if (!stream) return std::nullopt;
  const int fd = fileno(stream);
  // isatty gives 1 only for a terminal, so files, pipes and closed descriptors all return none.
  if (fd < 0 || isatty(fd) != 1) return std::nullopt;
  return localeCharset();
}

}  // namespace cap::platform
