/*
 * Checks printSAPH against a 108-byte header built field by field. Saph holds each field's raw
 * bytes and joins them in order, print runs printSAPH on them and returns the captured report, and
 * Lines holds the fifteen expected lines with the values a case changes. Each test changes fields
 * in both a Saph and a Lines, then compares the whole text, so a change in how any one field is
 * laid out or printed shows as a mismatch of the full report.
 */
#include "mq/saph.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::be32;
using testing::bytesOf;
using testing::CapturedReport;
using testing::le32;
using testing::spaces;

struct Saph {
  // The integers are little-endian four-byte fields, so a header read as little-endian shows them
  // as plain numbers; the big-endian test covers the other order.
  std::string version = le32(1), length = le32(108), encoding = le32(273), ccsid = le32(819);
  std::string format = "MQSTR   ", flags = le32(0), client = "800", language = "E";
  std::string host = "r3host.example.com" + std::string(30, ' ');  // 48
  std::string user = "ALEUSER     ";                               // 12
  std::string password = "        ";                               // 8
  std::string system = "00";
  std::string behind = "EDI_DC40";

  std::string bytes() const {
    // The parts add up to 108 bytes: 4 + 4×4 + 8 + 4 + 3 + 1 + 48 + 12 + 8 + 2, plus two unnamed
    // bytes after the system number. That puts `behind` at offset 108, the byte the dummy field
    // shows.
    return "SAPH" + version + length + encoding + ccsid + format + flags + client + language + host + user + password +
           system + "  " + behind;
  }
};

std::string print(const Saph& h) {
  CapturedReport c;
  std::string b = h.bytes();
  printSAPH(c.report, bytesOf(b));
  return c.out.text;
}

// The fifteen lines, with the values that a case changes.
struct Lines {
  std::string version = "1", length = "108", encoding = "273", ccsid = "819";
  std::string host = "r3host.example.com" + spaces(30), user = "ALEUSER     ", password = spaces(8);
  // The first byte behind the header, the 'E' of EDI_DC40, printed as two hex digits.
  std::string dummy = "45";
  std::string text() const {
    return "MQSAPH 108\n"
           "  Structure Id    = SAPH\n"
           "  Struct. version = " +
           version +
           "\n"
           "  Struct. length  = " +
           length +
           "\n"
           "  Data encoding   = " +
           encoding +
           "\n"
           "  Data CCSID      = " +
           ccsid +
           "\n"
           "  Message format  = MQSTR   \n"
           "  Flags           = 0\n"
           "  R/3 Client Id   = 800\n"
           "  R/3 language    = E\n"
           "  R/3 host name   = " +
           host +
           "\n"
           "  R/3 user Id     = " +
           user +
           "\n"
           "  R/3 password    = " +
           password +
           "\n"
           "  R/3 systen no.  = 00\n"
           "  Dummy field     = " +
           dummy + "\n";
  }
};

TEST(Saph, FifteenLines) {
  Saph h;
  Lines l;
  EXPECT_EQ(print(h), l.text());
}

TEST(Saph, TextFieldsEndAtTheirWidthOrAZeroByteAndArePadded) {
  Saph h;
  Lines l;
  // The host stops at the zero byte after ten characters. The 37 bytes after it never show, and
  // the line is padded with 38 spaces to the field's width of 48.
  h.host = "0123456789" + std::string(1, '\0') + std::string(37, 'x');
  l.host = "0123456789" + spaces(38);
  h.user = "ABCDEFGHIJKL";  // all twelve characters
  l.user = "ABCDEFGHIJKL";
  EXPECT_EQ(print(h), l.text());

  Saph whole;
  // 48 bytes and no zero byte: the whole field shows, with nothing cut.
  whole.host = std::string(24, 'h') + std::string(24, 'H');
  Lines wholeLines;
  wholeLines.host = whole.host;
  EXPECT_EQ(print(whole), wholeLines.text());
}

// The password never shows: one asterisk when its first byte is set.
TEST(Saph, PasswordShowsAtMostOneAsterisk) {
  struct Case {
    std::string password;
    std::string shown;
  } cases[] = {
      // clang-format off
      {"        ", spaces(8)},
      {std::string(8, '\0'), spaces(8)},
      {"s3cret  ", "*" + spaces(7)},
      {"9       ", "*" + spaces(7)},
      {" secret ", spaces(8)},  // only the first byte counts
      // clang-format on
  };
  // Only the first byte decides. A space or a zero byte shows eight spaces, and anything else
  // shows one asterisk and seven spaces; the other seven bytes never show.
  for (const Case& c : cases) {
    Saph h;
    h.password = c.password;
    Lines l;
    l.password = c.shown;
    EXPECT_EQ(print(h), l.text()) << c.password;
  }
}

TEST(Saph, BigEndianIntegersShowReversedAndTheTitleAlwaysSays108) {
  Saph h;
  h.version = be32(1);
  h.length = be32(108);
  h.encoding = be32(273);
  h.ccsid = be32(819);
  Lines l;
  // Read little-endian, big-endian 1 becomes 0x01000000 = 16777216, and 108 (0x6C) becomes
  // 0x6C000000 = 1811939328. The title still says 108, so it does not come from the length field.
  l.version = "16777216";
  l.length = "1811939328";
  l.encoding = "285278208";
  l.ccsid = "855834624";
  EXPECT_EQ(print(h), l.text());

  Saph negative;
  negative.length = le32(0xffffffffu);
  Lines negativeLines;
  // The integers print as signed, so all bits set shows -1.
  negativeLines.length = "-1";
  EXPECT_EQ(print(negative), negativeLines.text());
}

// The dummy field is the byte just behind a 108-byte header; a header that
// ends there shows 00, and a cut header shows what it has.
TEST(Saph, DummyByteAndCutHeader) {
  Saph h;
  h.behind = "";
  Lines l;
  l.dummy = "00";
  EXPECT_EQ(print(h), l.text());

  CapturedReport c;
  // Only eight bytes are given, so the fields past them print as if zero. The integers show 0 and
  // the text fields show spaces, except the one-byte language, which prints a raw zero byte.
  printSAPH(c.report, bytesOf(std::string("SAPH") + le32(1)));
  EXPECT_EQ(c.out.text,
            "MQSAPH 108\n"
            "  Structure Id    = SAPH\n"
            "  Struct. version = 1\n"
            "  Struct. length  = 0\n"
            "  Data encoding   = 0\n"
            "  Data CCSID      = 0\n"
            "  Message format  =         \n"
            "  Flags           = 0\n"
            "  R/3 Client Id   =    \n"
            "  R/3 language    = " +
                std::string(1, '\0') +
                "\n"
                "  R/3 host name   = " +
                spaces(48) +
                "\n"
                "  R/3 user Id     = " +
                spaces(12) +
                "\n"
                "  R/3 password    = " +
                spaces(8) +
                "\n"
                "  R/3 systen no.  =   \n"
                "  Dummy field     = 00\n");
}

}  // namespace
}  // namespace cap
