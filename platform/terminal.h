// Whether a stream goes to a terminal, and the character set of the
// user's locale that the terminal shows: what a FileSink needs to show
// control bytes as "?" there (base/terminal_text.h).
#pragma once

#include <cstdio>
#include <optional>

#include "base/terminal_text.h"

namespace cap::platform {

// The locale's character set as the first of LC_ALL, LC_CTYPE and LANG that
// is set and not empty names it; Other when none is.
TerminalCharset localeCharset();

// For a stream on a terminal, the locale's character set; none for any
// other stream (a file, a pipe), whose bytes go out as they are. Decided
// once, when a stream's sink is made.
std::optional<TerminalCharset> terminalCharsetOf(std::FILE* stream);

}  // namespace cap::platform
