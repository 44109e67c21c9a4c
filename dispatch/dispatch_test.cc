#include "dispatch/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idoc/definition_store.h"
#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::be32;
using testing::CapturedReport;
using testing::le32;
using testing::spaces;

// Runs the detailed dispatcher over a copy of `body` exactly as long as it
// and returns the report.
std::string dispatch(const std::string& body, bool detailed = false) {
  CapturedReport c;
  c.report.detailed = detailed;
  DefinitionStore definitions("/nonexistent/");
  const std::vector<std::uint8_t> buffer(body.begin(), body.end());
  printMessage(c.report, definitions, nullptr, ByteView(buffer.data(), buffer.size()));
  return c.out.text;
}

std::string dispatchCopy(std::string body) { return dispatch(body); }

TEST(Dispatch, UnknownTypeShowsAtMostFiftyBytesWithZeroBytesAsSpaces) {
  struct Case {
    std::string body;
    std::string line;
  } cases[] = {
      // clang-format off
      {std::string("Hello\0World", 11), "Unknown Message Type:  'Hello World'\n"},
      {std::string(80, 'q'), "Unknown Message Type:  '" + std::string(50, 'q') + "'\n"},
      {"", "Unknown Message Type:  ''\n"},
      {"TESTABRX rest", "Unknown Message Type:  'TESTABRX rest'\n"},
      {"EDI_D", "Unknown Message Type:  'EDI_D'\n"},
      {"\"ab:", "Unknown Message Type:  '\"ab:'\n"},  // the colon must be the third byte
      // clang-format on
  };
  for (const Case& k : cases) EXPECT_EQ(dispatchCopy(k.body), k.line) << k.body;
}

TEST(Dispatch, RecognisedKindsNeverGetTheUnknownLine) {
  for (std::string body : {"<ECEDOC>", "EDI_DC40", "SAPH", "\"x:", "TESTABR "}) {
    std::string out = dispatchCopy(body);
    EXPECT_EQ(out.find("Unknown Message Type"), std::string::npos) << body;
    EXPECT_EQ(out.find("XML Message"), std::string::npos) << body;
  }
}

TEST(Dispatch, XmlGetsItsTitleLine) {
  EXPECT_EQ(dispatchCopy("<?xml version=\"1.0\"?><a/>").rfind("XML Message\n", 0), 0u);
  // Not the eight characters of an ECEDOC document: XML.
  EXPECT_EQ(dispatchCopy("<ECEDOC").rfind("XML Message\n", 0), 0u);
}

TEST(Dispatch, CicsBridgeTextBehindTheHundredEightyByteHeader) {
  std::string header = "CIH " + std::string(176, 'h');
  EXPECT_EQ(dispatchCopy(header + "BRIDGE TEXT" + std::string(1, '\0') + "hidden"), "BRIDGE TEXT\n\n");
  EXPECT_EQ(dispatchCopy(header), "\n\n");
  // Shorter than its header: the body is shown as of no known kind.
  EXPECT_EQ(dispatchCopy("CIH short"), "Unknown Message Type:  'CIH short'\n");
}

// A version-2 MQRFH of `items`, in either byte order, followed by `rest`.
std::string rfh2(bool bigEndian, const std::vector<std::string>& items, const std::string& rest) {
  auto i32 = [&](std::uint32_t v) { return bigEndian ? be32(v) : le32(v); };
  std::string data;
  for (const std::string& item : items) data += i32(static_cast<std::uint32_t>(item.size())) + item;
  std::string h = "RFH " + i32(2) + i32(static_cast<std::uint32_t>(36 + data.size())) + i32(bigEndian ? 273 : 546) +
                  i32(1208) + "MQSTR   " + i32(0) + i32(1208);
  return h + data + rest;
}

TEST(Dispatch, AnRfhOfEitherByteOrderIsPeeledAndTheBodyBehindItDispatched) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const std::string body = rfh2(bigEndian, {"<a>x</a>", "<mcd></mcd>" + spaces(1)}, "<doc/>");
    EXPECT_EQ(dispatch(body).rfind("XML Message\n", 0), 0u);
    // With -d the items are found by their lengths, read in the header's
    // order.
    const std::string out = dispatch(body, true);
    EXPECT_NE(out.find("<mcd></mcd>"), std::string::npos);
    EXPECT_NE(out.find("XML Message\n  <doc/>\n"), std::string::npos);
  }
}

TEST(Dispatch, AnIihReadsItsLengthWordsBigEndianUnlessVersionReadsTwo) {
  std::string tail(84 - 12, ' ');
  std::string big = "IIH " + be32(2) + be32(84) + tail + "record";
  std::string little = "IIH " + le32(2) + le32(84) + tail + "record";
  const std::string out = dispatch(big, true);
  EXPECT_EQ(out, dispatch(little, true));
  EXPECT_NE(out.find("IMS_CONFIRM"), std::string::npos);
}

TEST(Dispatch, VersionOneIihInThisMachinesOrderIsTakenAsItLies) {
  // Reversing would make its StrucLength 84 << 24: impossible.
  std::string tail(84 - 12, ' ');
  std::string body = "IIH " + le32(1) + le32(84) + tail + "record";
  std::string out = dispatch(body);
  EXPECT_EQ(out.find("Unknown Message Type"), std::string::npos);
}

TEST(Dispatch, HeaderLengthsThatCannotBeRightEndInTheUnknownLine) {
  std::string tail(84 - 12, ' ');
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"RFH longer than the message", "RFH " + le32(1) + le32(500) + le32(546) + std::string(20, ' ')},
      {"RFH v2 shorter than its fixed part", "RFH " + le32(2) + le32(32) + le32(546) + std::string(40, ' ')},
      {"RFH negative length", "RFH " + le32(1) + le32(0xfffffff0u) + le32(546) + std::string(40, ' ')},
      {"RFH cut before its fixed part", "RFH " + le32(1) + le32(32)},
      {"IIH with a length that fits neither byte order", "IIH " + le32(1) + le32(600) + tail},
      {"IIH shorter than its header", "IIH " + le32(2) + le32(40) + tail},
      {"IIH cut short", "IIH " + le32(2) + le32(84)},
  };
  for (const Case& k : cases) {
    std::string body = k.body;
    std::string out = dispatch(body);
    std::string shown = k.body.substr(0, 50);
    for (char& ch : shown)
      if (ch == '\0') ch = ' ';
    EXPECT_EQ(out, "Unknown Message Type:  '" + shown + "'\n") << k.what;
  }
}

TEST(Dispatch, ABigEndianRfhItemThatClaimsMoreThanTheMessageEndsTheItems) {
  // The second item claims more bytes than the message holds: it shows its
  // length, read big-endian, and the bytes there are.
  std::string body = rfh2(true, {"<a/>"}, "");
  std::string extra = be32(400) + "zz";
  body += extra;
  // Make StrucLength cover the extra bytes.
  std::string len = be32(static_cast<std::uint32_t>(body.size()));
  body.replace(8, 4, len);
  const std::string out = dispatch(body, true);
  EXPECT_NE(out.find(testing::fieldLine("NameValueLength", "4", " Length of NameValueData.")), std::string::npos);
  EXPECT_NE(out.find("  <a/>\n"), std::string::npos);
  EXPECT_NE(out.find(testing::fieldLine("NameValueLength", "400", " Length of NameValueData.")), std::string::npos);
  EXPECT_TRUE(out.ends_with("\"zz\"\nUnknown Message Type:  ''\n")) << out;
}

// The wrapping headers stand in front of the body in any order; each is
// peeled, and the XML behind the last is reported as on its own.
TEST(Dispatch, WrappingHeadersInAnyOrderArePeeled) {
  const std::string mde = "MDE " + le32(2) + le32(72) + std::string(60, '\0');
  const std::string dlh = "DLH " + le32(1) + le32(2053) + "Q1" + spaces(46) + "QM1" + spaces(45) + std::string(64, ' ');
  const std::string expected =
      "Dead-letter reason 2053 MQRC_Q_FULL: destination queue Q1 at queue manager QM1\n"
      "XML Message\n  <a/>\n";
  EXPECT_EQ(dispatchCopy(mde + dlh + "<a/>"), expected);
  EXPECT_EQ(dispatchCopy(dlh + mde + "<a/>"), expected);
  // A dead letter of a dead letter: two lines, outer first.
  const std::string inner =
      "DLH " + le32(1) + le32(2035) + "Q2" + spaces(46) + "QM2" + spaces(45) + std::string(64, ' ');
  EXPECT_EQ(dispatchCopy(dlh + inner + "<a/>"),
            "Dead-letter reason 2053 MQRC_Q_FULL: destination queue Q1 at queue manager QM1\n"
            "Dead-letter reason 2035 MQRC_NOT_AUTHORIZED: destination queue Q2 at queue manager QM2\n"
            "XML Message\n  <a/>\n");
}

}  // namespace
}  // namespace cap
