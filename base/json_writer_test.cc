#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace cap {
namespace {

// Every byte value, written as a message byte, reads back through a JSON
// parser as the ISO 8859-1 character of that value, and what is written
// holds no control byte and no byte 0x80-0x9F a terminal would act on
// (C1 controls are escaped, never sent as UTF-8).
TEST(JsonWriter, EveryByteIsItsIso88591Character) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  std::string out;
  JsonWriter j(out);
  j.latin1(ByteView::of(bytes));
  const std::string read = nlohmann::json::parse(out).get<std::string>();
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80) {
      expected += static_cast<char>(b);
    } else {
      expected += static_cast<char>(0xC0 | (b >> 6));
      expected += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  EXPECT_EQ(read, expected);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control byte at " << i;
    // A UTF-8 continuation of 0xC2 in 0x80-0x9F would be a C1 control.
    if (c == 0xC2 && i + 1 < out.size()) {
      EXPECT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0) << "C1 control at " << i;
    }
  }
}

// Text the program made that a byte count cut inside a character, or that
// holds a byte no UTF-8 sequence begins with: each such byte is "?", so a
// JSON parser (which rejects anything but UTF-8) still reads the string.
TEST(JsonWriter, TextThatIsNotWholeUtf8ShowsQuestionMarks) {
  struct Case {
    std::string text, read;
  } cases[] = {
      {"caf\xc3", "caf?"},      // cut after the lead byte
      {"\xe2\x82", "??"},       // a three-byte sequence cut
      {"\xed\xa0\x80", "???"},  // a surrogate
      {"\xc0\xaf", "??"},       // an overlong form
      {"a\xc3\xa9"
       "b\xf0\x9f\x98\x80",
       "a\xc3\xa9"
       "b\xf0\x9f\x98\x80"},  // whole characters pass
  };
  for (const Case& c : cases) {
    std::string out;
    JsonWriter j(out);
    j.text(c.text);
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.read) << out;
  }
}

TEST(JsonWriter, NestedObjectsAndArraysGetTheirSeparators) {
  std::string out;
  JsonWriter j(out);
  j.beginObject();
  j.key("a");
  j.number(-2147483648LL);
  j.key("b\"\\");
  j.beginArray();
  j.null();
  j.boolean(true);
  j.beginObject();
  j.endObject();
  j.beginArray();
  j.endArray();
  j.hex(ByteView::of(std::string("\x00\xff\x10", 3)));
  j.endArray();
  j.key("c");
  j.text("caf\xc3\xa9 \xc2\x85");
  j.endObject();
  EXPECT_EQ(out, R"({"a":-2147483648,"b\"\\":[null,true,{},[],"00ff10"],"c":"café \u0085"})");
  const nlohmann::json read = nlohmann::json::parse(out);
  EXPECT_EQ(read["b\"\\"][4], "00ff10");
  EXPECT_EQ(read["c"], "caf\xc3\xa9 \xc2\x85");
}

}  // namespace
}  // namespace cap
