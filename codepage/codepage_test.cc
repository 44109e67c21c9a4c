#include "codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace cap::codepage {
namespace {

constexpr std::int32_t kBigEndian = 0x111;     // MQENC_INTEGER_NORMAL and friends
constexpr std::int32_t kLittleEndian = 0x222;  // MQENC_NATIVE on x86

std::string converted(const std::string& in, std::int32_t from, std::int32_t to, std::int32_t fromEnc = kLittleEndian,
                      std::int32_t toEnc = kLittleEndian) {
  Conversion c = convert(ByteView::of(in), from, fromEnc, to, toEnc);
  EXPECT_EQ(c.outcome, Outcome::Ok) << from << " -> " << to;
  return c.bytes;
}

TEST(CodePage, EveryListedSetIsKnownToIconv) {
  const std::int32_t listed[] = {37,   273,  277,   278,   280,  284,  285,  297,  500,  871,  1047, 1140, 1141,
                                 1142, 1143, 1144,  1145,  1146, 1147, 1148, 1149, 819,  850,  437,  1252, 912,
                                 1208, 1200, 13488, 17584, 923,  1250, 1251, 943,  1390, 1399, 5488};
  for (std::int32_t ccsid : listed) {
    ASSERT_NE(codePage(ccsid), nullptr) << ccsid;
    Conversion c = convert(ByteView::of("A"), 1208, 0, ccsid, kLittleEndian);
    EXPECT_EQ(c.outcome, Outcome::Ok) << ccsid;
    EXPECT_FALSE(c.bytes.empty()) << ccsid;
  }
}

TEST(CodePage, SingleByteSetsIntoUtf8) {
  struct Case {
    std::int32_t ccsid;
    std::string in;
    std::string utf8;
  } cases[] = {
      // clang-format off
      {500,  "\xC8\x85\x93\x93\x96",  "Hello"},
      {500,  "\x4C\x81\x6E",          "<a>"},
      {500,  "\x4A\x5A",              "[]"},            // international EBCDIC
      {37,   "\x4A\x5A",              "\xC2\xA2!"},     // the same bytes in the USA set: cent sign, exclamation
      {37,   "\xAD",                  "\xC3\x9D"},      // Y acute; in 1047 it is a bracket
      {1047, "\xAD",                  "["},
      {273,  "\x4A\xA1",              "\xC3\x84\xC3\x9F"},  // A umlaut, sharp s
      {1141, "\x9F",                  "\xE2\x82\xAC"},  // the euro sign of the euro variants
      // EBCDIC new line and line feed both become line feed
      {500,  "\xC1\x15\xC2\x25",      "A\nB\n"},
      {1047, "\x15",                  "\n"},
      {819,  "\xE9",                  "\xC3\xA9"},
      {850,  "\x81",                  "\xC3\xBC"},
      {437,  "\x81",                  "\xC3\xBC"},
      {1252, "\x80",                  "\xE2\x82\xAC"},
      {912,  "\xA9",                  "\xC5\xA0"},      // S caron
      // clang-format on
  };
  for (const Case& k : cases) EXPECT_EQ(converted(k.in, k.ccsid, 1208), k.utf8) << k.ccsid;
}

TEST(CodePage, Utf8IntoOtherSets) {
  EXPECT_EQ(converted("<a>\n", 1208, 500), "\x4C\x81\x6E\x25");  // line feed stays line feed
  EXPECT_EQ(converted("\xC3\x84", 1208, 273), "\x4A");
  EXPECT_EQ(converted("\xE2\x82\xAC", 1208, 1252), "\x80");
}

TEST(CodePage, Utf16TakesItsByteOrderFromTheEncoding) {
  const std::string text = "A\xE2\x82\xAC";  // "A€"
  for (std::int32_t ccsid : {1200, 13488, 17584}) {
    EXPECT_EQ(converted(text, 1208, ccsid, 0, kLittleEndian), std::string("\x41\x00\xAC\x20", 4)) << ccsid;
    EXPECT_EQ(converted(text, 1208, ccsid, 0, kBigEndian), std::string("\x00\x41\x20\xAC", 4)) << ccsid;
    EXPECT_EQ(converted(std::string("\x41\x00\xAC\x20", 4), ccsid, 1208, kLittleEndian), text) << ccsid;
    // The same set in the other byte order: every pair swapped.
    EXPECT_EQ(converted(std::string("\x41\x00", 2), ccsid, ccsid, kLittleEndian, kBigEndian),
              std::string("\x00\x41", 2));
  }
}

TEST(CodePage, TheSameSetIsReturnedAsItStands) {
  // Not even new line is touched: nothing is converted.
  const std::string ebcdic = "\xC1\x15\xFF\x00";
  EXPECT_EQ(converted(std::string(ebcdic.data(), 4), 500, 500), std::string(ebcdic.data(), 4));
  // Bytes that are no UTF-8 pass too: they are not read.
  EXPECT_EQ(converted("\xC3", 1208, 1208), "\xC3");
}

TEST(CodePage, FailuresSayWhich) {
  struct Case {
    std::string in;
    std::int32_t from, to;
    Outcome outcome;
  } cases[] = {
      // clang-format off
      {"abc",          9999, 1208, Outcome::UnknownSource},
      {"abc",          1208, 9999, Outcome::UnknownTarget},
      {"abc",          0,    9999, Outcome::UnknownSource},  // both unknown: the source is named
      {"\xC3",         1208, 500,  Outcome::BadBytes},       // cut short
      {"a\xFF" "b",    1208, 819,  Outcome::BadBytes},       // no UTF-8
      {"\xE2\x82\xAC", 1208, 819,  Outcome::BadBytes},       // no euro sign in Latin-1
      {"\x41",         1200, 1208, Outcome::BadBytes},       // half a UTF-16 unit
      // clang-format on
  };
  for (const Case& k : cases) {
    Conversion c = convert(ByteView::of(k.in), k.from, kLittleEndian, k.to, kLittleEndian);
    EXPECT_EQ(c.outcome, k.outcome) << k.from << " -> " << k.to;
    EXPECT_TRUE(c.bytes.empty());
  }
}

TEST(CodePage, DisplayConversionReplacesWhatDoesNotConvert) {
  Conversion c = convertForDisplay(ByteView::of("a\xFF"
                                                "b\xC3"),
                                   1208, 0);
  EXPECT_EQ(c.outcome, Outcome::Ok);
  EXPECT_EQ(c.bytes, "a?b?");
  // Sequences of five and six bytes, lone continuation bytes, a surrogate
  // and an overlong form are no characters: each of their bytes is "?".
  struct Case {
    const char* in;
    const char* shown;
  } cases[] = {
      {"\xB0"
       "3\xFF\xFA\xB8\xB0\xB0\x90",
       "?3??????"},
      {"\xED\xA0\x80x", "???x"},
      {"\xC0\xAF", "??"},
      {"\xF4\x90\x80\x80", "????"},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
  };
  for (const Case& k : cases) {
    Conversion shown = convertForDisplay(ByteView::of(k.in), 1208, 0);
    EXPECT_EQ(shown.outcome, Outcome::Ok) << k.in;
    EXPECT_EQ(shown.bytes, k.shown) << k.in;
  }
  c = convertForDisplay(ByteView::of(std::string("<\0a\0", 4)), 1200, kLittleEndian);
  EXPECT_EQ(c.bytes, "<a");
  EXPECT_EQ(convertForDisplay(ByteView::of("x"), 9999, 0).outcome, Outcome::UnknownSource);
}

TEST(CodePage, DisplayMapKeepsEveryByteInItsPlace) {
  struct Case {
    std::int32_t ccsid;
    std::int32_t display;
    std::uint8_t from, to;
  } cases[] = {
      // clang-format off
      {500,  819, 0x4C, '<'},
      {500,  819, 0x4A, '['},
      {500,  819, 0x15, '\n'},   // new line
      {500,  819, 0x25, '\n'},   // line feed
      {37,   819, 0x4A, 0xA2},   // cent sign
      {273,  819, 0x4A, 0xC4},   // A umlaut
      {1141, 923, 0x9F, 0xA4},   // euro sign, where ISO 8859-15 has it
      {1140, 923, 0x6A, '?'},    // broken bar: not in ISO 8859-15
      {850,  819, 0x81, 0xFC},
      {850,  819, 0xC9, '?'},    // a box-drawing corner
      {1252, 923, 0x80, 0xA4},
      {819,  819, 0xE9, 0xE9},
      {912,  912, 0xA9, 0xA9},
      // clang-format on
  };
  for (const Case& k : cases) {
    const ByteMap* map = displayMap(k.ccsid);
    ASSERT_NE(map, nullptr) << k.ccsid;
    EXPECT_EQ(map->display, k.display) << k.ccsid;
    EXPECT_EQ(map->to[k.from], k.to) << k.ccsid << " byte " << int{k.from};
  }
  for (std::int32_t multi : {1208, 1200, 943, 9999}) EXPECT_EQ(displayMap(multi), nullptr) << multi;
}

TEST(CodePage, Utf8MapOfTheDisplaySets) {
  const Utf8Map* latin1 = utf8Map(819);
  ASSERT_NE(latin1, nullptr);
  EXPECT_EQ(latin1->of('A'), "A");
  EXPECT_EQ(latin1->of('\n'), "\n");
  EXPECT_EQ(latin1->of(0xE9), "\xC3\xA9");
  const Utf8Map* latin9 = utf8Map(923);
  ASSERT_NE(latin9, nullptr);
  EXPECT_EQ(latin9->of(0xA4), "\xE2\x82\xAC");
  EXPECT_EQ(utf8Map(1208), nullptr);
}

}  // namespace
}  // namespace cap::codepage
