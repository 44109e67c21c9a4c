#include "records/pos_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::bytesOf;
using testing::CapturedReport;
using testing::spaces;

using testing::fieldLine;

struct Printed {
  std::string out, err;
};

Printed posLog(const std::string& body, bool detailed = false) {
  CapturedReport c;
  c.report.detailed = detailed;
  formatPOSLog(c.report, bytesOf(body));
  return {c.out.text, c.error.text};
}

// Store Closing 200115 / 1230 and Cash Tender 2500, 1000: the small records
// most cases are built from.
const std::string kClosing = "\x05:\x20\x01\x15:\x12\x30:";
const std::string kClosingLines =
    fieldLine("Type", "05", "Store Closing") + fieldLine("Date", "200115") + fieldLine("Time", "1230");
const std::string kTender2500 = std::string("\x11\x25\x00", 3);
const std::string kTender2500Lines = fieldLine("Type", "11", "Cash Tender") + fieldLine("Amount", "2500");
const std::string kTender1000 = std::string("\x11\x10\x00", 3);
const std::string kTender1000Lines = fieldLine("Type", "11", "Cash Tender") + fieldLine("Amount", "1000");

TEST(PosFieldDecoders, TurnFieldBytesIntoTextAndReturnTheNextField) {
  struct Case {
    char code;  // P packed, H hexadecimal, X fixed hexadecimal
    std::string bytes;
    int width;
    std::string text;
    std::size_t next;
  } cases[] = {
      // clang-format off
      {'P', "\x20\x01\x15:", 3, "200115", 4},            // terminating colon stepped over
      {'P', "\x12\x30\x45", 2, "1230", 2},               // full width, no colon
      {'P', "\x12:\x34", 3, "12", 2},                    // a colon within the width ends it
      {'P', "\xF4", 1, "04", 1},                         // zone nibble F cleared
      {'P', "\xF4\xF5", 2, "04155", 2},                  // ...in the first byte only
      {'P', "\x1D\xD1", 2, "23131", 2},                  // nibbles above 9
      {'P', ":\x12", 2, " ", 1},                         // only its colon: a single blank
      {'P', "", 2, "0000", 2},                           // past the record: zero bytes
      {'H', "\xAB\x0C:", 4, "ab0c", 3},
      {'H', ":\x01", 1, " ", 1},
      {'H', std::string("\x00\x00", 2), 2, "0000", 2},
      {'X', "\x01:\x02:", 3, "013a02", 4},               // colons are data, then stepped over
      {'X', "::", 1, "3a", 2},
      // clang-format on
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> record(k.bytes.begin(), k.bytes.end());
    std::string text;
    std::size_t next = 0;
    if (k.code == 'P')
      next = decodePacked(MutableBytes(record.data(), record.size()), 0, k.width, text);
    else if (k.code == 'H')
      next = decodeHex(ByteView(record.data(), record.size()), 0, k.width, text);
    else
      next = decodeHexFixed(ByteView(record.data(), record.size()), 0, k.width, text);
    EXPECT_EQ(text, k.text) << k.code << " " << ::testing::PrintToString(k.bytes);
    EXPECT_EQ(next, k.next) << k.code << " " << ::testing::PrintToString(k.bytes);
  }
}

TEST(PosFieldDecoders, PackedClearsTheZoneNibbleInTheRecordItself) {
  std::uint8_t record[] = {0xF4, 0xF5};
  std::string text;
  decodePacked(MutableBytes(record, sizeof record), 0, 2, text);
  EXPECT_EQ(record[0], 0x04);
  EXPECT_EQ(record[1], 0xF5);
}

TEST(PosFindText, FindsThePatternOnlyWhereACountedPositionBeginsIt) {
  constexpr std::size_t none = ByteView::npos;
  struct Case {
    std::string bytes;
    std::size_t start;
    std::ptrdiff_t count;
    std::size_t found;
  } cases[] = {
      {"ab\"\rcd", 0, 6, 2},
      {"ab\"\rcd", 2, 1, 2},
      // clang-format off
      {"ab\"\r", 0, 3, 2},        // begins at the last counted position, runs past it
      {"ab\"\r", 0, 2, none},     // begins behind the counted positions
      {"ab\"\r", 0, 100, 2},      // a count beyond the end
      {"ab\"", 0, 5, none},       // cut by the end: nothing stands behind it
      {std::string("\0\"\0\"\r", 5), 0, 5, 3},
      {"ab\"\r", 0, 0, none},
      {"ab\"\r", 0, -1, none},
      {"ab\"\r", 4, 3, none},     // start at the end
      {"ab\"\r", 9, 3, none},     // start past the end
      // clang-format on
  };
  for (const Case& k : cases)
    EXPECT_EQ(findText(bytesOf(k.bytes), k.start, "\"\r", k.count), k.found)
        << ::testing::PrintToString(k.bytes) << " from " << k.start << " count " << k.count;
}

TEST(PosLog, RecordsPrintOneFieldLinePerFieldOfTheirType) {
  const std::string itemCode = std::string("\x00\x00\x41\x23\x3a\x67\x89\x01\x2f\x3a\x05", 11);
  struct Case {
    const char* what;
    std::string body;
    bool detailed;
    std::string out;
  } cases[] = {
      {"store closing", "\"" + kClosing + "\"\r\n", false, kClosingLines},
      {"zone nibble F in a packed field", "\"\x11\xF4\x00\"\r\n", false,
       fieldLine("Type", "11", "Cash Tender") + fieldLine("Amount", "0400")},
      {"only its type byte: the rest decodes from zero bytes", "\"\x05\"\r\n", false,
       fieldLine("Type", "05", "Store Closing") + fieldLine("Date", "000000") + fieldLine("Time", "0000")},
      {"a field of only its colon is blank", "\"\x05::\x12\x30:\"\r\n", false,
       fieldLine("Type", "05", "Store Closing") + fieldLine("Time", "1230")},
      {"a blank field shows in a detailed report", "\"\x05::\x12\x30:\"\r\n", true,
       fieldLine("Type", "05", "Store Closing") + fieldLine("Date", " ") + fieldLine("Time", "1230")},
      {"an item code keeps its colons",
       "\"\x06:" + itemCode + ":" + std::string("\x00\x12:\x00\x00\x01\x99:\x01:\x00\x40\x00:\x00:", 16) + "\"\r\n",
       false,
       fieldLine("Type", "06", "Merchandise String") + fieldLine("ItemCode", "000041233a6789012f3a05") +
           fieldLine("Department", "0012") + fieldLine("Item Amount", "00000199") + fieldLine("TaxPlan", "01") +
           fieldLine("Indicator0", "004000") + fieldLine("Indicator1", "00")},
      {"a sign-on password is masked",
       "\"\x19:" + std::string("\x01\x07\x02:\x08\x05:\x00\x00\x12\x34:\x4b\x7a\x31\x9c:\x00\x07:\x00\x01:\x01:", 25) +
           "\"\r\n",
       false,
       fieldLine("Type", "19", "Sign On") + fieldLine("Date", "010702") + fieldLine("Time", "0805") +
           fieldLine("Operator", "00001234") + fieldLine("Password", "********") + fieldLine("Terminal", "0007") +
           fieldLine("TransCount", "0001") + fieldLine("Reason", "01")},
      {"a blank password is blank, not masked", "\"\x19:\x01\x07\x02:\x08\x05:\x12:::\x01\"\r\n", true,
       fieldLine("Type", "19", "Sign On") + fieldLine("Date", "010702") + fieldLine("Time", "0805") +
           fieldLine("Operator", "12") + fieldLine("Password", " ") + fieldLine("Terminal", " ") +
           fieldLine("TransCount", "0100") + fieldLine("Reason", "00")},
      {"an empty record is a log header of zeros", "\"\"\r\n", false,
       fieldLine("Type", "00", "Trasaction Summary Log Header") + fieldLine("Terminal", "0000") +
           fieldLine("Operator", "00000000") + fieldLine("TransCount", "0000") + fieldLine("TranType", "00") +
           fieldLine("Numstring", "0000") + fieldLine("GrossPos", "0000000000") + fieldLine("GrossNeg", "0000000000") +
           fieldLine("NetCash", "00000000") + fieldLine("NetNonCash", "00000000") + fieldLine("Password", "********") +
           fieldLine("Date", "000000") + fieldLine("Time", "0000") + fieldLine("Indicator0", "000000") +
           fieldLine("Indicator1", "000000") + fieldLine("RingTime", "00000000") + fieldLine("TendTime", "00000000") +
           fieldLine("NoSLTime", "00000000") + fieldLine("INACTime", "00000000") +
           fieldLine("Total Cash", "0000000000")},
      {"a record with no fields after its type", "\"\x23:\"\r\n", false, fieldLine("Type", "23", "IBM Featues")},
  };
  for (const Case& k : cases) {
    Printed p = posLog(k.body, k.detailed);
    EXPECT_EQ(p.out, k.out) << k.what;
    EXPECT_EQ(p.err, "") << k.what;
  }
}

TEST(PosLog, UnknownTypeGoesToStandardErrorAndTheReportAndTheWalkGoesOn) {
  Printed p = posLog("\"\x0c:\x01:\",\"" + kTender2500 + "\"\r\n");
  const std::string message = "*** Unknown Type 0c ***\n" + spaces(21) + "\n";
  EXPECT_EQ(p.err, message);
  EXPECT_EQ(p.out, message + kTender2500Lines);
}

TEST(PosLog, RecordsOfALineFollowEachOtherAndLinesAreSeparatedByOneBlankLine) {
  struct Case {
    const char* what;
    std::string body;
    std::string out;
  } cases[] = {
      {"one line of two records", "\"" + kClosing + "\",\"" + kTender2500 + "\"\r\n", kClosingLines + kTender2500Lines},
      {"two lines", "\"" + kClosing + "\",\"" + kTender2500 + "\"\r\n\"" + kTender1000 + "\"\r\n",
       kClosingLines + kTender2500Lines + testing::kBlankLine + kTender1000Lines},
      {"lines that end without a line feed", "\"" + kTender2500 + "\"\r\"" + kTender1000 + "\"\r",
       kTender2500Lines + testing::kBlankLine + kTender1000Lines},
      // Without a carriage return the line runs to the end of the body, and
      // the closing quote (0x22) is the record's last data byte.
      {"no carriage return after the closing quote", "\"\x05\x01\x07\"",
       fieldLine("Type", "05", "Store Closing") + fieldLine("Date", "010722") + fieldLine("Time", "0000")},
      {"a body of one byte holds no record", "\"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(posLog(k.body).out, k.out) << k.what;
}

// A record whose opening quote is itself a line end has no content (its
// length would be -1): it prints nothing, and the walk goes on.
TEST(PosLog, RecordWithoutRoomForContentIsSkipped) {
  struct Case {
    const char* what;
    std::string body;
    std::string out;
  } cases[] = {
      {"a separator right before the line end", "\"" + kTender2500 + "\",\"\r\n\"" + kTender1000 + "\"\r\n",
       kTender2500Lines + testing::kBlankLine + kTender1000Lines},
      // The middle line "\r"\r holds two line ends, so it counts as two
      // lines, each of one skipped record.
      {"a carriage return as type byte", "\"" + kTender2500 + "\"\r\n\"\r\"\r\n\"" + kTender1000 + "\"\r\n",
       kTender2500Lines + testing::kBlankLine + testing::kBlankLine + testing::kBlankLine + kTender1000Lines},
  };
  for (const Case& k : cases) EXPECT_EQ(posLog(k.body).out, k.out) << k.what;
}

TEST(PosLog, LongRecordIsCutAtTheBufferAndTheNextRecordStartsFromZeros) {
  // 5000 data bytes behind the fields: more than the record buffer holds.
  std::string body = "\"" + kClosing + std::string(5000, 'A') + "\",\"\x05\"\r\n";
  EXPECT_EQ(posLog(body).out, kClosingLines + fieldLine("Type", "05", "Store Closing") + fieldLine("Date", "000000") +
                                  fieldLine("Time", "0000"));
}

// Every prefix of a log, in a buffer of exactly its size: under
// AddressSanitizer any read past the body fails the test.
TEST(PosLog, NeverReadsPastTheEndOfACutBody) {
  const std::string log = "\"" + kClosing + "\",\"\x0c:\",\"" + kTender2500 + "\",\"\r\n\"\r\"\r\n" +
                          "\"\x06:" + std::string(11, ':') + "\xF1\x22\x2c\"\r\n\"\x19:\x01:\x02\"\r\n\"\"";
  for (std::size_t n = 0; n <= log.size(); ++n) {
    auto bytes = std::make_unique<std::uint8_t[]>(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(log[i]);
    CapturedReport c;
    c.report.detailed = true;
    formatPOSLog(c.report, ByteView(bytes.get(), n));
    if (!c.out.text.empty()) {
      EXPECT_EQ(c.out.text.back(), '\n') << "cut at " << n;
    }
  }
}

}  // namespace
}  // namespace cap
