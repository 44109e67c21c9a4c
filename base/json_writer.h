// A writer of JSON text into a string, for the JSON Lines output: objects,
// arrays, numbers, null, and strings made of message bytes.
//
// Message bytes are not UTF-8: a string of bytes is written with every byte
// as the ISO 8859-1 character of its value (0x00-0x7F as ASCII, 0x80-0xFF as
// the two-byte UTF-8 sequence of U+0080-U+00FF), so no byte is lost and the
// text is always valid UTF-8. Quotes, backslashes, every control character
// (U+0000-U+001F, U+007F-U+009F) are escaped, so a line of this JSON holds
// no byte that a terminal would act on and no line end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_view.h"

namespace cap {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The name of the next member of the open object.
  void key(std::string_view name);

  void number(std::int64_t value);
  void boolean(bool value);
  void null();
  // A string of message bytes, each the ISO 8859-1 character of its value.
  void latin1(ByteView bytes);
  // A string of text the program made itself (ASCII or UTF-8), escaped;
  // a byte that begins no whole UTF-8 sequence is written as "?".
  void text(std::string_view utf8);
  // The bytes as lower-case hexadecimal digits, two per byte.
  void hex(ByteView bytes);

 private:
  void separate();
  void escapeInto(ByteView bytes, bool latin1);

  std::string& out_;
  // For every open object or array: whether a value was written in it.
  std::vector<bool> filled_;
  bool afterKey_ = false;
};

}  // namespace cap
