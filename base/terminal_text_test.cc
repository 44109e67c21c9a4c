/*
 * Tests the terminal filter four ways. A table of inputs goes through apply() in both charsets,
 * and each output must keep one byte per input byte. A stream is split across filter() calls, so
 * the start of a cut sequence is held for the next call and finish() sends it out. Locale names
 * are checked for their codeset, and FileSink writes temporary files, where a plain sink keeps
 * every byte and a terminal's sink filters them.
 */
#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/report.h"

namespace cap {
namespace {

using C = TerminalCharset;
using namespace std::string_literals;

// In the Other column a UTF-8 lead such as 0xC3 passes, being 0xA0 or above, but a continuation
// byte in 0x80-0x9F becomes "?", so "\xc3\x84" shows as "\xc3?".
TEST(TerminalText, ControlBytesShowAsQuestionMarksInEachKindOfLocale) {
  struct Case {
    const char* what;
    std::string in;
    std::string utf8;   // in a UTF-8 locale
    std::string other;  // in any other locale
  };
  // clang-format off
  const Case cases[] = {
      {"C0 controls, ESC of a CSI and an OSC",  "a\0b\x01\x1b[2J\x1b]0;t\x07\x1f"s,
                                                "a?b??[2J?]0;t??",                      "a?b??[2J?]0;t??"},
      {"TAB and LF pass, CR does not",          "a\tb\nc\rd\n",    "a\tb\nc?d\n",       "a\tb\nc?d\n"},
      {"DEL",                                   "x\x7fy",          "x?y",               "x?y"},
      {"printable ASCII",                       " ~!AZaz09",       " ~!AZaz09",         " ~!AZaz09"},
      {"C1 controls as raw bytes",              "\x80\x9b\x9f.",   "???.",              "???."},
      {"C1 controls in UTF-8: U+0080, CSI U+009B, U+009F",
                                                "\xc2\x80\xc2\x9b" "1J\xc2\x9f",
                                                "????1J??",         "\xc2?\xc2?1J\xc2?"},
      {"U+00A0 follows the C1 controls",        "\xc2\xa0",        "\xc2\xa0",          "\xc2\xa0"},
      {"letters and the euro sign",             "\xc3\x84 \xc3\x9f \xe2\x82\xac",
                                                "\xc3\x84 \xc3\x9f \xe2\x82\xac",  "\xc3? \xc3? \xe2?\xac"},
      {"a four-byte sequence",                  "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0???"},
      {"a sequence cut short inside the text",  "\xe2\x82x",       "\xe2?x",            "\xe2?x"},
      {"a sequence cut short at the end",       "\xe2\x82",        "\xe2?",             "\xe2?"},
      {"overlong encodings of NUL and CSI",     "\xc0\x80\xc1\x9b\xe0\x80\x9b",
                                                "\xc0?\xc1?\xe0??", "\xc0?\xc1?\xe0??"},
      {"an encoded surrogate",                  "\xed\xa0\x80",    "\xed\xa0?",         "\xed\xa0?"},
      {"bytes that begin no sequence",          "\xa9\xbf\xf5\x80\xff", "\xa9\xbf\xf5?\xff", "\xa9\xbf\xf5?\xff"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TerminalFilter::apply(C::Utf8, c.in), c.utf8);
    EXPECT_EQ(TerminalFilter::apply(C::Other, c.in), c.other);
    // One byte for one byte: columns and cuts stay where the report put them.
    EXPECT_EQ(c.utf8.size(), c.in.size());
    EXPECT_EQ(c.other.size(), c.in.size());
  }
}

TEST(TerminalText, ASequenceCutByAWriteWaitsForTheNextWrite) {
  TerminalFilter f(C::Utf8);
  std::string out;
  // "\xe2" alone is cut and held; after "\x82" the joined "\xe2\x82" is still cut and stays held;
  // "\xac" completes the euro sign and all three bytes pass.
  f.filter("price \xe2", out);
  EXPECT_EQ(out, "price ");
  f.filter("\x82", out);
  EXPECT_EQ(out, "price ");
  f.filter("\xac 5\n", out);
  EXPECT_EQ(out, "price \xe2\x82\xac 5\n");

  // A C1 control in UTF-8 cut between its two bytes.
  out.clear();
  f.filter("\xc2", out);
  f.filter(
      "\x9b"
      "2J",
      out);
  // The joined C2 9B is a well-formed sequence encoding U+009B, so each of its two bytes becomes
  // "?".
  EXPECT_EQ(out, "??2J");

  // What follows does not complete it: the lead stands alone.
  out.clear();
  f.filter("\xe2", out);
  f.filter("x\x9b", out);
  // The joined "\xe2x\x9b" is ill-formed at 'x': 0xE2 stands alone and passes, and 0x9B on its own
  // becomes "?".
  EXPECT_EQ(out, "\xe2x?");

  // The end of the stream: what is held goes out, byte by byte.
  out.clear();
  f.filter("\xf0\x9f\x98", out);
  EXPECT_EQ(out, "");
  f.finish(out);
  // finish() sends each held byte alone: 0xF0 passes and 0x9F and 0x98 become "?"; it clears what
  // is held, so the second call adds nothing.
  EXPECT_EQ(out, "\xf0??");
  f.finish(out);
  EXPECT_EQ(out, "\xf0??");
}

TEST(TerminalText, ALocaleNamesUtf8ByItsCodeset) {
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF8", "de_DE.UTF-8@euro", "UTF-8", "utf8"})
    EXPECT_TRUE(localeNamesUtf8(name)) << name;
  // "en_US" has no dot and is compared whole; "UTF-8.C" fails because its codeset, behind the
  // first dot, is "C".
  for (const char* name : {"", "C", "POSIX", "en_US", "de_DE.ISO-8859-1", "en_US.utf-16", "en_US.UTF-8x", "UTF-8.C"})
    EXPECT_FALSE(localeNamesUtf8(name)) << name;
}

std::string contents(std::FILE* f) {
  // The sinks leave the position at the end, so the stream is read from the start again.
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
  return s;
}

TEST(FileSink, ATerminalsStreamIsFilteredAndAnyOtherGetsEveryByte) {
  const std::string line = "ORDERS\x1b]0;title\x07\x1b[2J \xc3\x84\xc2\x9b\n";
  std::FILE* plain = std::tmpfile();
  std::FILE* terminal = std::tmpfile();
  ASSERT_TRUE(plain && terminal);
  {
    FileSink a(plain);
    FileSink b(terminal, C::Utf8);
    for (FileSink* s : {&a, &b}) {
      s->write(line);
      s->write("cut \xe2\x82");  // the rest of the euro sign never comes
      // On the terminal's sink the flush sends the held "\xe2\x82" as lone bytes: 0xE2 as it is
      // and 0x82 as "?".
      s->flush();
    }
    EXPECT_TRUE(a.ok());
    EXPECT_TRUE(b.ok());
  }
  EXPECT_EQ(contents(plain), line + "cut \xe2\x82");
  EXPECT_EQ(contents(terminal), "ORDERS?]0;title??[2J \xc3\x84??\ncut \xe2?");
  std::fclose(plain);
  std::fclose(terminal);
}

}  // namespace
}  // namespace cap
