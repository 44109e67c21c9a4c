/*
 * Tests printMQMD against whole expected dumps: a default descriptor, a descriptor filled byte by
 * byte, the two calls that must print nothing, and a table of PutApplType values and bodies
 * checked on the header line alone. Each test captures the report's output in a CapturedReport and
 * sets detailed, because printMQMD writes nothing without it. The expected text shows how each
 * field kind prints: Text right-aligned in its width, Id quoted in 24 columns with a hex line
 * below, TextHex with a hex line below.
 */
#include "mq/mqmd_dump.h"

#include <gtest/gtest.h>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::bytesOf;
using testing::CapturedReport;
using testing::spaces;

// Hex text of an all-zero 24-byte and 32-byte field, two digits per byte.
const std::string kZeros48 = std::string(48, '0');
const std::string kZeros64 = std::string(64, '0');

TEST(MqmdDump, DefaultDescriptorOfABodyWithoutOne) {
  CapturedReport c;
  c.report.detailed = true;
  Mqmd md = defaultDescriptor();
  printMQMD(c.report, &md, bytesOf("ABCDE"));
  // Zero bytes in text fields print as blanks, so the default's empty ReplyToQ shows as 48 spaces;
  // each Id and TextHex field adds a hex line of zeros, and PutApplType 0 gives MQAT_NO_CONTEXT on
  // the header line.
  std::string expected =
      "\n"
      "MQMD  type(MQAT_NO_CONTEXT) BodySize=5 msg<ABCDE>\n"
      "  StrucId          MD  \n"
      "  Version          1\n"
      "  Report           0\n"
      "  MsgType          8\n"
      "  Expiry           -1\n"
      "  Feedback         0\n"
      "  Encoding         546\n"
      "  CodedCharSetId   0\n"
      "  Format                   \n"
      "  Priority         -1\n"
      "  Persistence      2\n"
      "  MsgId            '" +
      spaces(24) +
      "'\n"
      "                   x'" +
      kZeros48 +
      "'\n"
      "  CorrelId         '" +
      spaces(24) +
      "'\n"
      "                   x'" +
      kZeros48 +
      "'\n"
      "  BackoutCount     0\n"
      "  ReplyToQ         " +
      spaces(48) +
      "\n"
      "  ReplyToQMgr      " +
      spaces(48) +
      "\n"
      "  UserIdentifier   " +
      spaces(12) +
      "\n"
      "  AccountingToken  " +
      spaces(32) +
      "\n"
      "                   x'" +
      kZeros64 +
      "'\n"
      "  ApplIdentityData " +
      spaces(32) +
      "\n"
      "                   x'" +
      kZeros64 +
      "'\n"
      "  PutApplType      0\n"
      "  PutApplName      " +
      spaces(28) +
      "\n"
      "  PutDate          " +
      spaces(8) +
      "\n"
      "  PutTime          " +
      spaces(8) +
      "\n"
      "  ApplOriginData   " +
      spaces(4) +
      "\n"
      "  GroupId          '" +
      spaces(24) +
      "'\n"
      "                   x'" +
      kZeros48 +
      "'\n"
      "  MsgSeqNumber     1\n"
      "  Offset           0\n"
      "  MsgFlags         0\n"
      "  OriginalLength   -1\n"
      "\n";
  EXPECT_EQ(c.out.text, expected);
}

// Sets bytes of a descriptor by offset, as a queue manager would have.
void put(Mqmd& md, std::size_t offset, std::string_view bytes) {
  // Copies the bytes as given, with no padding and no byte-order conversion, so the integers below
  // must be written low byte first.
  for (std::size_t i = 0; i < bytes.size(); ++i) md[offset + i] = static_cast<std::uint8_t>(bytes[i]);
}

TEST(MqmdDump, ARealDescriptor) {
  CapturedReport c;
  c.report.detailed = true;
  Mqmd md{};
  put(md, 0, "MD  ");
  put(md, 4, std::string("\x02\0\0\0", 4));         // Version 2
  put(md, 12, std::string("\x08\0\0\0", 4));        // MsgType 8
  put(md, 16, std::string("\xff\xff\xff\xff", 4));  // Expiry -1
  // 546 is 0x0222, so its bytes are 22 02 00 00.
  put(md, 24, std::string("\x22\x02\0\0", 4));      // Encoding 546
  // 1208 is 0x04b8, written b8 04 00 00.
  put(md, 28, std::string("\xb8\x04\0\0", 4));      // CCSID 1208
  put(md, 32, "MQSTR   ");
  // Eleven bytes followed by thirteen zero bytes: the expected text shows the raw bytes as they
  // are and then 13 blanks, and the hex line ends in 26 zeros.
  put(md, 48, std::string("AMQ QM1 \x01\x02\x9a", 11));  // MsgId: text, then raw bytes
  // With a zero first byte, the expected quoted text is all 24 blanks, while the hex line still
  // shows every byte after it.
  put(md, 72, std::string("\0CORREL", 7));               // CorrelId: first byte zero
  put(md, 96, std::string("\x03\0\0\0", 4));             // BackoutCount 3
  // A space-padded name prints as stored, left-aligned with its own trailing spaces.
  put(md, 100, "REPLY.Q" + spaces(41));                  // space padded
  // A zero-padded name prints right-aligned: 45 blanks, then QM1 in the 48 columns.
  put(md, 148, "QM1");                                   // zero padded
  put(md, 196, "alice       ");
  // A single byte in a 32-byte TextHex field prints right-aligned after 31 blanks, and its hex
  // line is 9a followed by 62 zeros.
  put(md, 240, "\x9a");                        // ApplIdentityData
  put(md, 272, std::string("\x0b\0\0\0", 4));  // PutApplType 11
  put(md, 276, "putter.exe" + spaces(18));
  put(md, 304, "20010702");
  put(md, 312, "13454512");
  put(md, 320, "ORIG");
  put(md, 348, std::string("\x01\0\0\0", 4));  // MsgSeqNumber 1
  put(md, 360, std::string("\x10\0\0\0", 4));  // OriginalLength 16
  // 5 + 1 + 60 = 66 bytes. The preview shows the zero byte as a blank and stops after 50
  // characters, which is the five of <doc>, the blank and 44 x's. Priority and Persistence print 0
  // here because md{} left them zero.
  std::string body = "<doc>" + std::string(1, '\0') + std::string(60, 'x');
  printMQMD(c.report, &md, bytesOf(body));
  std::string expected =
      "\n"
      "MQMD  type(MQAT_WINDOWS_NT) BodySize=66 msg<<doc> " +
      std::string(44, 'x') +
      ">\n"
      "  StrucId          MD  \n"
      "  Version          2\n"
      "  Report           0\n"
      "  MsgType          8\n"
      "  Expiry           -1\n"
      "  Feedback         0\n"
      "  Encoding         546\n"
      "  CodedCharSetId   1208\n"
      "  Format           MQSTR   \n"
      "  Priority         0\n"
      "  Persistence      0\n"
      "  MsgId            'AMQ QM1 \x01\x02\x9a" +
      spaces(13) +
      "'\n"
      "                   x'414d5120514d3120"
      "01029a" +
      std::string(26, '0') +
      "'\n"
      "  CorrelId         '" +
      spaces(24) +
      "'\n"
      "                   x'00434f5252454c" +
      std::string(34, '0') +
      "'\n"
      "  BackoutCount     3\n"
      "  ReplyToQ         REPLY.Q" +
      spaces(41) +
      "\n"
      "  ReplyToQMgr      " +
      spaces(45) +
      "QM1\n"
      "  UserIdentifier   alice       \n"
      "  AccountingToken  " +
      spaces(32) +
      "\n"
      "                   x'" +
      kZeros64 +
      "'\n"
      "  ApplIdentityData " +
      spaces(31) +
      "\x9a\n"
      "                   x'9a" +
      std::string(62, '0') +
      "'\n"
      "  PutApplType      11\n"
      "  PutApplName      putter.exe" +
      spaces(18) +
      "\n"
      "  PutDate          20010702\n"
      "  PutTime          13454512\n"
      "  ApplOriginData   ORIG\n"
      "  GroupId          '" +
      spaces(24) +
      "'\n"
      "                   x'" +
      kZeros48 +
      "'\n"
      "  MsgSeqNumber     1\n"
      "  Offset           0\n"
      "  MsgFlags         0\n"
      "  OriginalLength   16\n"
      "\n";
  EXPECT_EQ(c.out.text, expected);
}

TEST(MqmdDump, NothingWithoutDetailOrWithoutDescriptor) {
  CapturedReport c;
  Mqmd md = defaultDescriptor();
  // detailed is not set on this first call, and the second call passes no descriptor; both must
  // leave the output empty.
  printMQMD(c.report, &md, bytesOf("ABCDE"));
  c.report.detailed = true;
  printMQMD(c.report, nullptr, bytesOf("ABCDE"));
  EXPECT_EQ(c.out.text, "");
}

TEST(MqmdDump, HeaderLineNamesTheApplicationTypeAndPreviewsTheBody) {
  // Values with no name print Unknown below 65536: 16 falls in the table's gap from 16 to 18, -2
  // lies below it and 28 lies past it. From 65536 up they print USER. For 15 the preview skips two
  // bytes, so a one-byte body previews as nothing while BodySize still counts it. An 80-byte body
  // previews only 50 bytes.
  struct Case {
    std::int32_t applType;
    std::string body;
    std::string header;
  } cases[] = {
      {11, "x", "type(MQAT_WINDOWS_NT) BodySize=1 msg<x>"},
      {28, "x", "type(Unknown) BodySize=1 msg<x>"},
      {16, "x", "type(Unknown) BodySize=1 msg<x>"},
      {65536, "x", "type(USER) BodySize=1 msg<x>"},
      {-2, "x", "type(Unknown) BodySize=1 msg<x>"},
      {-1, "x", "type(MQAT_UNKNOWN) BodySize=1 msg<x>"},
      {19, "x", "type(MQAT_IMS_BRIDGE) BodySize=1 msg<x>"},
      {20, "x", "type(MQAT_XCF) BodySize=1 msg<x>"},
      {15, "XYHello", "type(JAVA) BodySize=7 msg<Hello>"},
      {15, "X", "type(JAVA) BodySize=1 msg<>"},
      {0, "", "type(MQAT_NO_CONTEXT) BodySize=0 msg<>"},
      {0, std::string(80, 'a'), "type(MQAT_NO_CONTEXT) BodySize=80 msg<" + std::string(50, 'a') + ">"},
      {0, std::string("a\0b", 3), "type(MQAT_NO_CONTEXT) BodySize=3 msg<a b>"},
  };
  for (const Case& k : cases) {
    CapturedReport c;
    c.report.detailed = true;
    Mqmd md = defaultDescriptor();
    mdSetInt(md, md::PutApplType, k.applType);
    printMQMD(c.report, &md, bytesOf(k.body));
    // find starts at 1 to pass the leading newline, so the text up to the second newline is just
    // the header line.
    std::string firstLines = c.out.text.substr(0, c.out.text.find('\n', 1) + 1);
    EXPECT_EQ(firstLines, "\nMQMD  " + k.header + "\n") << k.applType;
  }
}

}  // namespace
}  // namespace cap
