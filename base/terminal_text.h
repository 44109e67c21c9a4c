// What a terminal is sent in place of control bytes.
//
// Reports and console lines quote message bytes and file names as they
// stand; a message can carry escape sequences (ESC, CSI, OSC) that a
// terminal would obey: clear the screen, rewrite an earlier line, set the
// window title. Written to a terminal, and only then, every C0 control but
// TAB and LF, DEL and every C1 control is shown as "?":
//
//   - 0x00-0x1F other than 0x09 and 0x0A, and 0x7F: one "?" each;
//   - in a UTF-8 locale, a well-formed UTF-8 sequence passes unless it
//     encodes U+0080-U+009F (then one "?" per byte); any other byte
//     0x80-0x9F becomes "?"; the other bytes of an ill-formed sequence
//     (0xA0 and above) pass as they are;
//   - in any other locale every byte 0x80-0x9F becomes "?".
//
// Every byte gives exactly one byte, so lengths and line ends stay. A
// stream is filtered write by write: a UTF-8 sequence that a write cuts is
// held back until the next write, or until the stream is flushed.
#pragma once

#include <string>
#include <string_view>

namespace cap {

enum class TerminalCharset { Utf8, Other };

// Whether a locale name (the value of LC_ALL, LC_CTYPE or LANG) names the
// UTF-8 character set: its codeset (behind the first ".", up to an "@"), or
// the whole name when it has no ".", is "UTF-8" or "utf8" in any letter
// case ("C.UTF-8", "en_US.utf8", "de_DE.UTF-8@euro").
bool localeNamesUtf8(std::string_view localeName);

class TerminalFilter {
 public:
  explicit TerminalFilter(TerminalCharset charset) : charset_(charset) {}

  // Appends `bytes` as a terminal may show them to `out`. In UTF-8, the
  // start of a sequence that `bytes` cuts off is held back for the next
  // call.
  void filter(std::string_view bytes, std::string& out);
  // Appends what is held back, each byte on its own (as ill-formed bytes).
  void finish(std::string& out);

  // The bytes of one whole text, nothing held back.
  static std::string apply(TerminalCharset charset, std::string_view bytes);

 private:
  TerminalCharset charset_;
  std::string held_;  // the start of a UTF-8 sequence cut by the last write
};

}  // namespace cap
