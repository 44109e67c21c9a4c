/*
 * Tests printIIH's detailed dump of an MQIIH. Each field must appear under the heading in table
 * order, with Version and StrucLength read as numbers. The Authenticator is masked, the
 * TranInstanceId prints as text and then as hex digits, and fields missing from a short header
 * show no value. iihHex builds an 84-byte header around the two fields the tests vary, and each
 * expected line comes from fieldLine.
 */
#include "mq/iih.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/hex_text.h"
#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::CapturedReport;
using testing::spaces;

using testing::fieldLine;

using testing::bytesFromHex;

// The view borrows the vector's storage, so the vector must outlive it.
ByteView viewOf(const std::vector<std::uint8_t>& v) { return ByteView(v.data(), v.size()); }

// An MQIIH as the dispatcher hands it over (Version and StrucLength in this
// machine's order), with the Authenticator and TranInstanceId to be filled
// in.
std::string iihHex(const std::string& authenticator, const std::string& tranInstanceId) {
  // The fixed fields before the Authenticator add to 56 bytes. The 8-byte Authenticator and
  // 16-byte TranInstanceId bring the total to 80, and the four single bytes at the end to 84,
  // matching StrucLength.
  return R"(
    "IIH " le32:2 le32:84
    le32:0x111          # Encoding
    le32:0x333          # CodedCharSetId
    "MQIMSVS "          # Format
    le32:0              # Flags
    "        "          # LTermOverride: blank
    "MAP1    "          # MFSMapName
    "MQIMSVS "          # ReplyToFormat
  )" + authenticator +
         "\n" + tranInstanceId + R"(
    c3 31 20 00         # TranState, CommitMode, SecurityScope, Reserved
  )";
}

// The heading word is followed by 40 spaces before its description.
const std::string kHeading = "mqiih" + spaces(40) + " Control record for the interface to the MQI subsys\n";

TEST(IIH, PrintsEveryFieldUnderItsHeadingInADetailedReport) {
  CapturedReport c;
  c.report.detailed = true;
  std::vector<std::uint8_t> header = bytesFromHex(iihHex(R"("PASSWORD")", "00*16"));
  ASSERT_EQ(header.size(), 84u);
  printIIH(c.report, viewOf(header), ByteOrder::Little);
  // Version and StrucLength print in decimal and the other integers as hex of differing widths.
  // The blank LTermOverride and the zero TranInstanceId show no value.
  EXPECT_EQ(c.out.text,
            kHeading +                                                    //
                fieldLine("StructId", "IIH ", " Structure identifier") +  //
                fieldLine("Version", "2", " Structure version number") +  //
                fieldLine("StrucLength", "84", " Length of MQIIH structure and associated option data ") +
                fieldLine("Encoding", "0x0111", " Reserved ") +                                //
                fieldLine("CodedCharSetId", "0x00000333", " Reserved ") +                      //
                fieldLine("Format", "MQIMSVS ", " MQ format name ") +                          //
                fieldLine("Flags", "0x0000", " Reserved ") +                                   //
                fieldLine("LTermOverride", "", " Logical terminal override ") +                //
                fieldLine("MFSMapName", "MAP1    ", " Message format services map name ") +    //
                fieldLine("ReplyToFormat", "MQIMSVS ", " MQ format name of reply message ") +  //
                fieldLine("Authenticator", "********", " RACF password or passticket ") +      //
                fieldLine("TranInstanceId", "", " Transaction instance identifier ") +         //
                fieldLine("", "0x" + std::string(23, '0'), "") +                               //
                fieldLine("TranState", "0xc3", " Transaction state ") +                        //
                fieldLine("CommitMode", "0x31", " Commit mode ") +                             //
                fieldLine("SecurityScope", "0x20", " Security scope ") +                       //
                fieldLine("Reserved", "0x00", " Reserved "));
  // A detailed dump writes nothing to the console or the error stream.
  EXPECT_EQ(c.console.text, "");
  EXPECT_EQ(c.error.text, "");
}

TEST(IIH, PrintsNothingWithoutTheDetailedOption) {
  CapturedReport c;
  std::vector<std::uint8_t> header = bytesFromHex(iihHex(R"("PASSWORD")", "00*16"));
  // A report that is not detailed returns before the heading, so nothing is written.
  printIIH(c.report, viewOf(header), ByteOrder::Little);
  EXPECT_EQ(c.out.text, "");
}

TEST(IIH, AuthenticatorIsNeverShown) {
  struct Case {
    const char* hex;
    const char* shown;
  } cases[] = {
      // clang-format off
      {R"("        ")", ""},          // all spaces: no value
      {R"("PASSWORD")", "********"},  //
      {R"("       x")", "********"},  // one character is enough
      {"00*8", "********"},           // zero bytes are not spaces
      // clang-format on
  };
  // Only an all-blank Authenticator shows no value; any other byte, a zero byte included, shows
  // eight asterisks.
  for (const Case& k : cases) {
    CapturedReport c;
    c.report.detailed = true;
    std::vector<std::uint8_t> header = bytesFromHex(iihHex(k.hex, "00*16"));
    printIIH(c.report, viewOf(header), ByteOrder::Little);
    EXPECT_NE(c.out.text.find(fieldLine("Authenticator", k.shown, " RACF password or passticket ")), std::string::npos)
        << k.hex << "\n"
        << c.out.text;
    // Besides the masked line, the secret text must appear nowhere in the dump.
    EXPECT_EQ(c.out.text.find("PASSWORD"), std::string::npos);
    EXPECT_EQ(c.out.text.find("      x"), std::string::npos);
  }
}

TEST(IIH, TranInstanceIdAsTextThenAsTwentyThreeHexDigits) {
  struct Case {
    const char* hex;
    const char* text;
    const char* digits;
  } cases[] = {
      {"00*16", "", "0x00000000000000000000000"},
      {R"("ABCDEFGHIJKLMNOP")", "ABCDEFGHIJKLMNOP", "0x4142434445464748494a4b4"},
      // clang-format off
      {R"("AB\0DEFGHIJKLMNOP")", "AB", "0x4142004445464748494a4b4"},  // text ends at the zero byte
      {"ff*16", "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", "0xfffffffffffffffffffffff"},
      // clang-format on
  };
  // The hex line holds 23 digits, so it shows the first eleven bytes and the high digit of the
  // twelfth. The text stops at a zero byte while the digits run on past it.
  for (const Case& k : cases) {
    CapturedReport c;
    c.report.detailed = true;
    std::vector<std::uint8_t> header = bytesFromHex(iihHex(R"("        ")", k.hex));
    printIIH(c.report, viewOf(header), ByteOrder::Little);
    std::string expected = fieldLine("TranInstanceId", k.text, " Transaction instance identifier ") +
                           fieldLine("", k.digits, "") + fieldLine("TranState", "0xc3", " Transaction state ");
    EXPECT_NE(c.out.text.find(expected), std::string::npos) << k.hex << "\n" << c.out.text;
  }
}

TEST(IIH, HeaderCutShortShowsNoValueForTheMissingBytes) {
  // 81 bytes: the header ends after TranState.
  std::vector<std::uint8_t> whole = bytesFromHex(iihHex(R"("        ")", "00*16"));
  // Keeping 81 bytes ends the header just after TranState at offset 80, leaving out CommitMode,
  // SecurityScope and Reserved.
  std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 81);
  CapturedReport c;
  c.report.detailed = true;
  printIIH(c.report, viewOf(cut), ByteOrder::Little);
  std::string tail = fieldLine("TranState", "0xc3", " Transaction state ") +
                     fieldLine("CommitMode", "", " Commit mode ") + fieldLine("SecurityScope", "", " Security scope ") +
                     fieldLine("Reserved", "", " Reserved ");
  // Keeps the size subtraction below from wrapping, which would make substr throw.
  ASSERT_GE(c.out.text.size(), tail.size());
  EXPECT_EQ(c.out.text.substr(c.out.text.size() - tail.size()), tail);
}

}  // namespace
}  // namespace cap
