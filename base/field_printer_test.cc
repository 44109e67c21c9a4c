/*
 * Tests the field-line printers through a captured report by comparing exact lines, counting
 * columns from 0: where name, value, suffix and description land, where each line is cut, when a
 * line is left out, and how zero bytes and fields cut short by the view behave. A table of fields
 * checks isNonBlank and another checks copyTrimmed.
 */
#include "base/field_printer.h"

#include <gtest/gtest.h>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::bytesOf;
using testing::CapturedReport;
using testing::spaces;

TEST(FieldLine, NameAtColumnTwoValueAtTwentySuffixAtFortyFive) {
  CapturedReport c;
  // The eight-letter name ends at column 10, so 10 spaces reach the value at 20, and after the
  // four value bytes 21 spaces fill to column 45, where the suffix begins.
  printField(c.report, "StructId", 4, bytesOf("RFH "), " Structure identifier");
  EXPECT_EQ(c.out.text, "  StructId" + spaces(10) + "RFH " + spaces(21) + " Structure identifier\n");
}

TEST(FieldLine, ValueShowsAtMostTwentyFiveCharacters) {
  CapturedReport c;
  std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  printField(c.report, "Long", 40, bytesOf(forty), "|");
  // With an empty description, the zero byte written at column 50 ends the line, so only the 15
  // value characters at columns 35 to 49 remain.
  printFieldText(c.report, "Long", 40, bytesOf(forty), "");
  EXPECT_EQ(c.out.text,
            "  Long" + spaces(14) + "0123456789abcdefghijklmno|\n" + "  Long" + spaces(29) + "0123456789abcde\n");
}

TEST(FieldLine, BlankValueIsLeftOutUnlessDetailed) {
  CapturedReport c;
  printField(c.report, "Blank", 4, bytesOf("    "), " x");
  printFieldText(c.report, "Blank", 4, bytesOf("    "), "desc");
  EXPECT_EQ(c.out.text, "");
  c.report.detailed = true;
  printField(c.report, "Blank", 4, bytesOf("    "), " x");
  EXPECT_EQ(c.out.text, "  Blank" + spaces(38) + " x\n");
}

TEST(FieldLine, ZeroBytesAreNotBlank) {
  CapturedReport c;
  std::string zeros(6, '\0');
  printField(c.report, "Zeros", 6, bytesOf(zeros), "");
  printFieldText(c.report, "Zeros", 6, bytesOf(zeros), "desc");
  // printField: the value contributes nothing; printFieldText: the zero byte
  // at column 35 ends the line, description and all.
  EXPECT_EQ(c.out.text, "  Zeros" + spaces(38) + "\n" + "  Zeros" + spaces(28) + "\n");
}

TEST(FieldLine, ValueEndsAtItsFirstZeroByteLineStaysFortyFiveWide) {
  CapturedReport c;
  printField(c.report, "Id", 6, bytesOf(std::string("AB\0CD ", 6)), ">");
  EXPECT_EQ(c.out.text, "  Id" + spaces(16) + "AB" + spaces(23) + ">\n");
}

TEST(FieldLine, LongNameLosesItsEighteenthCharacterAndIsOverwrittenByTheValue) {
  CapturedReport c;
  // The name starts at column 2, so the space forced at column 19 falls on its eighteenth letter,
  // R, and the value "12" at columns 20 and 21 covers S and T.
  printField(c.report, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2, bytesOf("12"), "");
  EXPECT_EQ(c.out.text, "  ABCDEFGHIJKLMNOPQ 12UVWXYZ" + spaces(17) + "\n");
}

TEST(FieldLine, HeadingLinesAreNeverLeftOut) {
  CapturedReport c;
  printHeading(c.report, "IMS_CONFIRM");
  // A width of 0 skips the blank test, so even an empty name gives a line of 45 spaces.
  printHeading(c.report, "");
  printHeading(c.report, "rfh", " Control");
  EXPECT_EQ(c.out.text, "IMS_CONFIRM" + spaces(34) + "\n" + spaces(45) + "\n" + "rfh" + spaces(42) + " Control\n");
}

TEST(FieldLine, HeadingTextWithALineBreakKeepsTheRestOfTheLine) {
  CapturedReport c;
  // The newline is copied into the line like any other character, so the 21 spaces that pad the
  // line to column 45 follow it on a line of their own.
  printHeading(c.report, "*** Unknown Type 0c ***\n");
  EXPECT_EQ(c.out.text, "*** Unknown Type 0c ***\n" + spaces(21) + "\n");
}

TEST(FieldLine, DescriptionAtColumnFiftyCutAtSeventyEight) {
  CapturedReport c;
  // A zero byte at column 78 keeps 28 of the 40 description characters.
  printFieldText(c.report, "F", 3, bytesOf("abc"), "0123456789012345678901234567890123456789");
  EXPECT_EQ(c.out.text, "  F" + spaces(32) + "abc" + spaces(12) + "0123456789012345678901234567\n");
}

TEST(FieldLine, FieldCutByTheEndOfTheMessageShowsWhatItHas) {
  CapturedReport c;
  // A 10-byte field of which only 3 bytes are left in the message: the rest
  // reads as zero bytes, so even a field of spaces is not blank.
  printField(c.report, "Cut", 10, bytesOf("XY "), "");
  // Three spaces left of a ten-byte field still count as not blank, so this line prints although
  // the report is not detailed.
  printField(c.report, "Gone", 10, bytesOf("   "), "");
  // The seven missing bytes become zero bytes at columns 38 to 44, so the line ends after "XY "
  // and the description never shows.
  printFieldText(c.report, "Cut", 10, bytesOf("XY "), "never");
  EXPECT_EQ(c.out.text, "  Cut" + spaces(15) + "XY " + spaces(22) + "\n" + "  Gone" + spaces(39) + "\n" + "  Cut" +
                            spaces(30) + "XY \n");
}

TEST(FieldLine, PrintLineAddsANewline) {
  CapturedReport c;
  printLine(c.report, "XML Message");
  EXPECT_EQ(c.out.text, "XML Message\n");
}

TEST(TextHelpers, IsNonBlank) {
  struct Case {
    std::string field;
    int width;
    bool nonBlank;
  } cases[] = {
      // clang-format off
      {"   ", 3, false},
      {"  a", 3, true},
      {std::string("\0  ", 3), 3, true},
      {"   x", 3, false},  // no byte beyond the width decides
      {"abc", 0, false},
      {"abc", -1, false},
      // clang-format on
  };
  for (const Case& k : cases) EXPECT_EQ(isNonBlank(bytesOf(k.field), k.width), k.nonBlank) << k.field;
}

TEST(TextHelpers, CopyTrimmed) {
  struct Case {
    std::string field;
    std::string trimmed;
  } cases[] = {
      // clang-format off
      {"  AB C  ", "AB C"},
      {"        ", ""},
      {std::string("AB\0\0\0\0\0\0", 8), "AB"},
      {"X       ", "X"},
      {"       Y", "Y"},
      // clang-format on
  };
  // The width is the whole field, so trailing spaces are walked back; "X" shows the walk stopping
  // above the first kept byte, and zero bytes end the text instead of being trimmed.
  for (const Case& k : cases)
    EXPECT_EQ(copyTrimmed(bytesOf(k.field), static_cast<int>(k.field.size())), k.trimmed) << k.field;
}

}  // namespace
}  // namespace cap
