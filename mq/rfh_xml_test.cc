// The MQRFH formatter and the XML pretty printer.
#include "mq/rfh_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mq/mq_headers.h"
#include "tests/hex_text.h"
#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::bytesOf;
using testing::CapturedReport;
using testing::spaces;

std::string bytesFromHex(const std::string& hex) {
  std::string bytes, error;
  EXPECT_TRUE(testing::hexToBytes(hex, bytes, error)) << error;
  return bytes;
}

using testing::fieldLine;

const std::string kRfhHeading = "rfh" + spaces(42) + " Control record for the interface to the MQI subsys\n";

// The seven fixed lines that every version shows.
std::string fixedLines(const std::string& version, const std::string& strucLength, const std::string& encoding,
                       const std::string& ccsid, const std::string& format, const std::string& flags) {
  return fieldLine("StructId", "RFH ", " Structure identifier") +
         fieldLine("Version", version, " Structure version number") +
         fieldLine("StrucLength", strucLength, " Length of MQRFH structure and associated option data ") +
         fieldLine("Encoding", encoding, " Encoding of the data following the MQRFH") +
         fieldLine("CodedCharSetId", ccsid, " Character-set identifier of the data following the MQRFH") +
         fieldLine("Format", format, " Format name of the data following the MQRFH") +
         fieldLine("Flags", flags, " General flags");
}

std::string nameValueCCSID(const std::string& value) {
  return fieldLine("NameValueCCSID", value, " Character set identifier of NameValueData");
}

std::string itemLines(const std::string& length) {
  return fieldLine("NameValueLength", length, " Length of NameValueData.") +
         fieldLine("NameValueData", " ", " Name/value data.");
}

// The fixed part of a version-2 header written on this machine.
std::string v2Header(int strucLength) {
  return bytesFromHex("\"RFH \" le32:2 le32:" + std::to_string(strucLength) +
                      " le32:546 le32:1208 \"MQSTR   \" le32:0 le32:1208");
}

std::string v1Header(int strucLength) {
  return bytesFromHex("\"RFH \" le32:1 le32:" + std::to_string(strucLength) +
                      " le32:546 le32:1208 \"MQSTR   \" le32:0");
}

std::string printedRFH(const std::string& header) {
  CapturedReport c;
  c.report.detailed = true;
  printRFH(c.report, bytesOf(header), ByteOrder::Little);
  EXPECT_EQ(c.console.text, "");
  EXPECT_EQ(c.error.text, "");
  return c.out.text;
}

std::string printedXML(const std::string& text) {
  CapturedReport c;
  printXML(c.report, bytesOf(text));
  return c.out.text;
}

TEST(RFH, PrintsNothingWithoutDetailedReport) {
  CapturedReport c;
  std::string header = v2Header(44) + bytesFromHex("le32:4 \"<a/>\"");
  printRFH(c.report, bytesOf(header), ByteOrder::Little);
  EXPECT_EQ(c.out.text, "");
}

TEST(RFH, Version1PairsTokensAndShowsALastLoneNameAsHeading) {
  struct Case {
    const char* what;
    std::string data;  // the name/value string behind the fixed part
    std::string lines;
  };
  const Case cases[] = {
      {"five tokens, a run of two spaces is one separator", "A 1 B  2 C",
       fieldLine("A", "1", " NameValueData") + fieldLine("B", "2", " NameValueData") + "C" + spaces(44) +
           " NameValueData\n"},
      {"quotation marks do not group", "Q \"x y\" R",
       fieldLine("Q", "\"x", " NameValueData") + fieldLine("y\"", "R", " NameValueData")},
      // clang-format off
      {"leading and trailing spaces", "   K V   ", fieldLine("K", "V", " NameValueData")},
      {"a zero byte ends the string", std::string("K V\0L W", 7), fieldLine("K", "V", " NameValueData")},
      {"no string", "", ""},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int length = 32 + static_cast<int>(c.data.size());
    EXPECT_EQ(
        printedRFH(v1Header(length) + c.data),
        kRfhHeading + fixedLines("1", std::to_string(length), "0x0222", "0x000004b8", "MQSTR   ", "0x0000") + c.lines);
  }
}

TEST(RFH, Version1StringStopsAtTheEndOfTheMessage) {
  // StrucLength claims 100 bytes of string; the message ends after "A 1 B".
  EXPECT_EQ(printedRFH(v1Header(132) + "A 1 B"),
            kRfhHeading + fixedLines("1", "132", "0x0222", "0x000004b8", "MQSTR   ", "0x0000") +
                fieldLine("A", "1", " NameValueData") + "B" + spaces(44) + " NameValueData\n");
  // A StrucLength below the fixed part holds no string.
  EXPECT_EQ(printedRFH(v1Header(20) + "A 1"),
            kRfhHeading + fixedLines("1", "20", "0x0222", "0x000004b8", "MQSTR   ", "0x0000"));
}

TEST(RFH, AnyVersionButTwoIsReadAsVersion1) {
  std::string header = bytesFromHex("\"RFH \" le32:3 le32:36 le32:546 le32:1208 \"MQSTR   \" le32:0 \"K V \"");
  EXPECT_EQ(printedRFH(header), kRfhHeading + fixedLines("3", "36", "0x0222", "0x000004b8", "MQSTR   ", "0x0000") +
                                    fieldLine("K", "V", " NameValueData"));
}

TEST(RFH, Version2Items) {
  struct Case {
    const char* what;
    std::string items;  // the bytes behind the fixed part, all inside StrucLength
    std::string lines;
  };
  const Case cases[] = {
      {"StrucLength exactly 36: no items", "", ""},
      {"an item of length 0", bytesFromHex("le32:0"), itemLines("0") + "\"\"\n"},
      {"an XML folder", bytesFromHex("le32:32 \"<mcd><Msd>jms_text</Msd></mcd>  \""),
       itemLines("32") + "  <mcd>\n    <Msd>jms_text</Msd>\n  </mcd>  \n"},
      {"a folder that does not begin with <", bytesFromHex("le32:16 \"  <usr>7</usr>  \""),
       itemLines("16") + "\"  <usr>7</usr>  \"\n"},
      {"item text ends at a zero byte", bytesFromHex("le32:8 \"abc\" 00 \"def\""), itemLines("8") + "\"abc\"\n"},
      {"several items in a row", bytesFromHex("le32:4 \"<a/>\" le32:0 le32:3 \"x y\""),
       itemLines("4") + "  <a/>\n" + itemLines("0") + "\"\"\n" + itemLines("3") + "\"x y\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int length = 36 + static_cast<int>(c.items.size());
    EXPECT_EQ(printedRFH(v2Header(length) + c.items),
              kRfhHeading + fixedLines("2", std::to_string(length), "0x0222", "0x000004b8", "MQSTR   ", "0x0000") +
                  nameValueCCSID("0x000004b8") + c.lines);
  }
}

// Item lengths that StrucLength or the message cannot hold: data is shown
// as far as the message reaches, and the walk ends where no next item can
// be found.
TEST(RFH, Version2ItemsNeverLeaveTheMessage) {
  struct Case {
    const char* what;
    int strucLength;
    std::string rest;  // everything behind the fixed part, to the message's end
    std::string lines;
  };
  const Case cases[] = {
      {"item longer than what is left of the message", 60, bytesFromHex("le32:100 \"<a>x</a>\""),
       itemLines("100") + "  <a>x</a>\n"},
      {"item running past StrucLength into the body", 44, bytesFromHex("le32:10 \"abcd\" \"efghij\""),
       itemLines("10") + "\"abcdefghij\"\n"},
      {"negative length: empty data, walk ends", 60, bytesFromHex("le32:-4 le32:2 \"ab\" 00*10"),
       itemLines("-4") + "\"\"\n"},
      {"length word cut by the end of the message", 60, bytesFromHex("le32:2 \"ab\" 05 00"),
       itemLines("2") + "\"ab\"\n"},
      {"StrucLength beyond the message", 1000, bytesFromHex("le32:2 \"ab\""), itemLines("2") + "\"ab\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printedRFH(v2Header(c.strucLength) + c.rest),
              kRfhHeading +
                  fixedLines("2", std::to_string(c.strucLength), "0x0222", "0x000004b8", "MQSTR   ", "0x0000") +
                  nameValueCCSID("0x000004b8") + c.lines);
  }
}

TEST(RFH, NameValueTextShowsAtMost40959Bytes) {
  std::string data(41000, 'a');
  std::string header =
      v2Header(36 + 4 + 41000 + 4 + 1) + bytesFromHex("le32:41000") + data + bytesFromHex("le32:1 \"z\"");
  std::string out = printedRFH(header);
  std::string expected = itemLines("41000") + "\"" + std::string(40959, 'a') + "\"\n";
  ASSERT_NE(out.find(expected), std::string::npos);
  // The walk goes on by the whole length, not by what was shown: the next
  // item is found.
  EXPECT_TRUE(out.ends_with(expected + itemLines("1") + "\"z\"\n"));
}

// A big-endian header: its Encoding word, as it lies, has the big-endian
// bit. Version, StrucLength and each NameValueLength print as the numbers
// they are; Encoding, CodedCharSetId, Flags and NameValueCCSID with their
// bytes as they arrived. A length word that StrucLength cuts is read as it
// lies.
TEST(RFH, ABigEndianHeaderShowsItsLengthWordsAsNumbersAndTheRestAsItArrived) {
  const std::string header = bytesFromHex(
      "\"RFH \" be32:2 be32:46 be32:273 be32:1208 \"MQSTR   \" be32:1 be32:1208"
      " be32:4 \"<a/>\""
      " 02 00 00 00 \"zz\"");  // NameValueLength: two bytes inside StrucLength, two behind it
  const HeaderShape shape = checkRfh(bytesOf(header));
  EXPECT_EQ(shape.length, 46u);
  ASSERT_EQ(shape.order, ByteOrder::Big);
  CapturedReport c;
  c.report.detailed = true;
  printRFH(c.report, bytesOf(header), shape.order);
  EXPECT_EQ(c.out.text, kRfhHeading + fixedLines("2", "46", "0x11010000", "0xb8040000", "MQSTR   ", "0x1000000") +
                            nameValueCCSID("0xb8040000") + itemLines("4") + "  <a/>\n" + itemLines("2") + "\"zz\"\n");
  EXPECT_EQ(header, bytesFromHex("\"RFH \" be32:2 be32:46 be32:273 be32:1208 \"MQSTR   \" be32:1 be32:1208"
                                 " be32:4 \"<a/>\" 02 00 00 00 \"zz\""));
}

TEST(XML, OneTagALineIndentedByNesting) {
  struct Case {
    const char* what;
    std::string text;
    std::string out;
  };
  const Case cases[] = {
      {"prolog, a holding b with text and empty c", "<?xml version=\"1.0\"?><a><b>x</b><c/></a>",
       "  <?xml version=\"1.0\"?>\n  <a>\n    <b>x</b>\n    <c/>\n  </a>\n"},
      {"a single text element stays on one line", "<a>text</a>", "  <a>text</a>\n"},
      {"CR and LF are dropped everywhere", "<a>\r\n<b>x\r\ny</b>\r\n<c\r\nk='1'/>\r\n</a>\r\n",
       "  <a>\n    <b>xy</b>\n    <ck='1'/>\n  </a>\n"},
      {"spaces between tags stand in front of the line breaks", "<a>\n  <b>x</b>\n</a>",
       "  <a>  \n    <b>x</b>\n  </a>\n"},
      {"attributes: the closing tag matches the name before the first space", "<a><b k=\"v\">x</b></a>",
       "  <a>\n    <b k=\"v\">x</b>\n  </a>\n"},
      {"comments and processing instructions keep the depth", "<a><!-- c --><?pi x?><b/></a>",
       "  <a>\n    <!-- c -->\n    <?pi x?>\n    <b/>\n  </a>\n"},
      {"a tag xb right after b and its text stays on the line and nests deeper", "<r><b>t<xb>u</xb></b></r>",
       "  <r>\n    <b>t<xb>u</xb>\n    </b>\n  </r>\n"},
      {"more closing than opening tags: depth 0, then negative", "<a>t</a></b></c></d>",
       "  <a>t</a>\n</b>\n  </c>\n    </d>\n"},
      // clang-format off
      {"a closing tag first", "</a></b>", "  </a>\n  </b>\n"},
      {"text cut inside a closing tag: the missing bytes read as zero bytes", "<a>x</a", "  <a>x\n  </a\n"},
      {"a lone < at the end", "<a>x<", "  <a>x\n    <\n"},
      {"plain text", "no tags at all", "  no tags at all\n"},
      {"empty text", "", "  \n"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printedXML(c.text), c.out);
  }
}

// Tag k of a nesting stands behind 2k spaces, never more than 256; the depth
// itself counts on, so the closing tags climb back down from 130 levels.
TEST(XML, IndentationStopsGrowingAt256Spaces) {
  const int levels = 130;
  std::string text, expected = "  ";
  auto indent = [](int depth) { return std::string(static_cast<std::size_t>(std::min(2 * depth, 256)), ' '); };
  for (int k = 1; k <= levels; ++k) {
    text += "<a>";
    expected += (k == 1 ? "" : "\n" + indent(k)) + "<a>";
  }
  text += "x";
  expected += "x";
  for (int k = levels; k >= 1; --k) {
    text += "</a>";
    if (k < levels) expected += "\n" + indent(k);
    expected += "</a>";
  }
  expected += "\n";
  EXPECT_EQ(printedXML(text), expected);
}

// Counts the bytes that reach the report stream without keeping them.
class SizeSink final : public Sink {
 public:
  void write(std::string_view bytes) override { size += bytes.size(); }
  std::uint64_t size = 0;
};

// A megabyte of nothing but opening or closing tags: every line holds at
// most 256 spaces and one tag, so the report stays within a fixed multiple
// of the message.
TEST(XML, AMegabyteOfNestedTagsPrintsLessThan300Megabytes) {
  for (const std::string tag : {"<a>", "</a>"}) {
    std::string text;
    while (text.size() < (1u << 20)) text += tag;
    SizeSink out;
    StringSink console, error;
    Report r(out, console, error);
    printXML(r, bytesOf(text));
    EXPECT_LT(out.size, 300u << 20) << tag;
    EXPECT_GT(out.size, text.size()) << tag;
  }
}

TEST(XML, RememberedTagKeepsTheFirst1024BytesOfALongerTag) {
  // The closing tag's name differs from the opening tag's only after 1100
  // bytes; the remembered tag holds 1024 of them, which match.
  std::string name(1100, 'n');
  std::string text = "<r><" + name + "A>x</" + name + "B></r>";
  EXPECT_EQ(printedXML(text), "  <r>\n    <" + name + "A>x</" + name + "B>\n  </r>\n");
  // A difference within the first 1024 bytes still breaks the line.
  std::string other = name;
  other[1000] = 'm';
  EXPECT_EQ(printedXML("<r><" + name + ">x</" + other + "></r>"),
            "  <r>\n    <" + name + ">x\n    </" + other + ">\n  </r>\n");
}

// Keeps the report stream's text and counts the writes that reach it.
class CountingSink final : public Sink {
 public:
  void write(std::string_view bytes) override {
    ++writes;
    text.append(bytes);
  }
  std::size_t writes = 0;
  std::string text;
};

TEST(XML, LargeTextIsWrittenInLargePieces) {
  std::string text, expected = "  <item>\n    <n>0</n>\n  </item>";
  for (int i = 0; i < 100000; ++i) {
    text += "<item><n>" + std::to_string(i) + "</n></item>\r\n";
    if (i > 0) expected += "\n  <item>\n    <n>" + std::to_string(i) + "</n>\n  </item>";
  }
  expected += "\n";
  CountingSink out;
  StringSink console, error;
  Report r(out, console, error);
  printXML(r, bytesOf(text));
  EXPECT_EQ(out.text, expected);
  EXPECT_LT(out.writes, 100u);
}

// Every truncation of a header with its body, each in a buffer of exactly
// its own length, so that AddressSanitizer sees any read past the message.
TEST(RFH, EveryTruncationStaysInsideTheMessage) {
  const std::string whole =
      bytesFromHex(
          "\"RFH \" le32:2 le32:92 le32:546 le32:1208 \"MQSTR   \" le32:0 le32:1208"
          " le32:32 \"<mcd><Msd>jms_text</Msd></mcd>  \""
          " le32:16 \" <usr>7</usr>   \""
          " \"<order><id>42</id><line><sku>A1</sku><qty>3</qty></line></ord\"") +
      bytesFromHex("\"RFH \" le32:1 le32:44 le32:546 le32:1208 \"MQSTR   \" le32:0 \"A 1 B 2 C <d\"");
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[n == 0 ? 1 : n]);
    for (std::size_t i = 0; i < n; ++i) copy[i] = static_cast<std::uint8_t>(whole[i]);
    ByteView v(copy.get(), n);
    CapturedReport c;
    c.report.detailed = true;
    printRFH(c.report, v, ByteOrder::Little);
    printRFH(c.report, v, ByteOrder::Big);
    printXML(c.report, v);
    printRFH(c.report, v.from(92), ByteOrder::Little);
    printXML(c.report, v.from(92));
    EXPECT_TRUE(c.out.text.ends_with("\n")) << n;
  }
}

}  // namespace
}  // namespace cap
