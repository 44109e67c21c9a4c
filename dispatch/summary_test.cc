#include "dispatch/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mq/mqmd.h"
#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::be32;
using testing::CapturedReport;
using testing::le32;

// The 7th of the month at 09:05:03.
LocalTime seventhAtNine() { return LocalTime{7, 9, 5, 3}; }
const std::string kStamp = "07 09:05:03 ";

LocalTime lastSecondOfDecember() { return LocalTime{31, 23, 59, 59}; }

// The entry of `body`.
std::string entry(std::string& body, Clock clock = seventhAtNine) {
  CapturedReport c;
  Mqmd md = defaultDescriptor();
  std::vector<std::uint8_t> buffer(body.begin(), body.end());
  summarizeMessage(c.report, md, MutableBytes(buffer.data(), buffer.size()), clock);
  body.assign(buffer.begin(), buffer.end());
  EXPECT_EQ(c.console.text, "");
  EXPECT_EQ(c.error.text, "");
  return c.out.text;
}
std::string entryOf(std::string body) { return entry(body); }

// The unknown-type entry of `shown`, the bytes the entry shows (its zero
// bytes written as spaces).
std::string unknown(std::string shown) {
  for (char& ch : shown)
    if (ch == '\0') ch = ' ';
  return kStamp + "Unknown Message Type:\n" + shown + "\n\n\n";
}

// A version-2 MQRFH of 36 bytes without items, in either byte order.
std::string rfh2(bool bigEndian) {
  auto i32 = [&](std::uint32_t v) { return bigEndian ? be32(v) : le32(v); };
  return "RFH " + i32(2) + i32(36) + i32(bigEndian ? 273 : 546) + i32(1208) + "MQSTR   " + i32(0) + i32(1208);
}
// An MQIIH of 84 bytes, in either byte order.
std::string iih(bool bigEndian) {
  auto i32 = [&](std::uint32_t v) { return bigEndian ? be32(v) : le32(v); };
  return "IIH " + i32(2) + i32(84) + std::string(72, ' ');
}

// An IDoc with an EDI_DC40 control record and one E2EDK02 record.
std::string idoc() {
  std::string control(524, ' ');
  control.replace(0, 8, "EDI_DC40");
  control.replace(13, 4, "4711");
  control.replace(39, 8, "ORDERS05");
  std::string rec(1030, ' ');
  rec.replace(0, 7, "E2EDK02");
  rec.replace(33, 6, "PO-202");
  return control + rec;
}
const std::string kIdocItems = "IDOC(4711            ) Type(ORDERS05) PO(PO-202) ";

const std::string kXml = "<?xml version=\"1.0\"?><Order><OrderNumberByMerchant>12</OrderNumberByMerchant></Order>";

TEST(Summary, TheTimeStampHasTwoDigitsForDayAndTimeAndOneSpace) {
  EXPECT_EQ(entryOf(idoc()), kStamp + kIdocItems + "\n\n");
  std::string body = "x";
  EXPECT_EQ(entry(body, lastSecondOfDecember), "31 23:59:59 Unknown Message Type:\nx\n\n\n");
}

TEST(Summary, RecognitionOrderAndTheUnknownType) {
  std::string cih(200, '-');
  cih.replace(0, 4, "CIH ");
  cih.replace(180, 20, "TRANSACTION ENDED   ");
  std::string cihWithZero = cih;
  cihWithZero[191] = '\0';
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"an IDoc", idoc(), kStamp + kIdocItems + "\n\n"},
      {"XML with a declaration", kXml, kStamp + "<Order> PO(12)\n\n"},
      {"XML without a declaration", "<Order><OrderNumberByMerchant>12</OrderNumberByMerchant></Order>",
       unknown("<Order><OrderNumberByMerchant>12</OrderNumberByMer")},
      // clang-format off
      {"the text 180 bytes into a CICS bridge body", cih, kStamp + "TRANSACTION ENDED   \n\n\n"},
      {"up to its first zero byte", cihWithZero, kStamp + "TRANSACTION\n\n\n"},
      {"a CICS bridge body of exactly 180 bytes", cih.substr(0, 180), kStamp + "\n\n\n"},
      {"a CICS bridge body shorter than its header", "CIH short", unknown("CIH short")},
      {"plain text of 30 characters", "PING from monitor sequence 041", unknown("PING from monitor sequence 041")},
      // clang-format on
      {"at most 50 bytes, zero bytes as spaces", std::string("A\0B", 3) + std::string(60, 'q'),
       unknown("A B" + std::string(47, 'q'))},
      {"a transaction log has no summary", "\"x:1:2\"", unknown("\"x:1:2\"")},
      {"nor has the commarea", "TESTABR 12", unknown("TESTABR 12")},
      {"an empty body", "", unknown("")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(entryOf(k.body), k.expected);
  }
}

TEST(Summary, AnEcedocDocumentGoesToItsSummariser) {
  for (std::string body : {std::string("<ECEDOC><HDR010>"), rfh2(false) + "<ECEDOC><HDR010>"}) {
    std::string out = entryOf(body);
    EXPECT_EQ(out.rfind(kStamp, 0), 0u);
    EXPECT_EQ(out.find("Unknown"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
  }
}

TEST(Summary, AnRfhIsPeeledWithoutPrintingIt) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    // The IDoc behind it is found...
    std::string body = rfh2(bigEndian) + idoc();
    EXPECT_EQ(entry(body), kStamp + kIdocItems + "\n\n");
    // ... and the message is left as it arrived.
    EXPECT_EQ(body, rfh2(bigEndian) + idoc());
    // XML and the CICS bridge are looked for at the body's start only: behind
    // the header they are of no known kind, shown from behind the header.
    EXPECT_EQ(entryOf(rfh2(bigEndian) + kXml), unknown(kXml.substr(0, 50)));
    EXPECT_EQ(entryOf(rfh2(bigEndian) + "CIH " + std::string(200, 'c')), unknown("CIH " + std::string(46, 'c')));
    // An MQIIH behind it is not peeled.
    EXPECT_EQ(entryOf(rfh2(bigEndian) + iih(bigEndian) + "record"),
              unknown((rfh2(false) + iih(bigEndian) + "record").substr(36, 50)));
  }
}

TEST(Summary, AnIihIsPeeledOnlyAtTheBodysStart) {
  const std::string record = "0000471112345678901OBJ000000000001               2";
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    std::string body = iih(bigEndian) + record;
    // The record behind it is tested like any body: its first 50 bytes.
    EXPECT_EQ(entry(body), unknown(record.substr(0, 50)));
    EXPECT_EQ(body, iih(bigEndian) + record);
    // An IDoc behind it is an IDoc.
    EXPECT_EQ(entryOf(iih(bigEndian) + idoc()), kStamp + kIdocItems + "\n\n");
  }
}

TEST(Summary, AHeaderWhoseLengthCannotBeRightIsShownAsItLies) {
  std::string tooLong = "RFH " + le32(2) + le32(5000) + le32(546) + std::string(40, ' ') + idoc();
  EXPECT_EQ(entryOf(tooLong), unknown(tooLong.substr(0, 50)));
  std::string iihTooShort = "IIH " + le32(2) + le32(40) + std::string(76, ' ') + idoc();
  EXPECT_EQ(entryOf(iihTooShort), unknown(iihTooShort.substr(0, 50)));
}

}  // namespace
}  // namespace cap
