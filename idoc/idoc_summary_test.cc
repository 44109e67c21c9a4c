#include "idoc/idoc_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::CapturedReport;
using testing::le32;

// Bytes put at an offset of a space-filled block.
struct Put {
  std::size_t offset;
  std::string text;
};

std::string block(std::size_t length, const std::vector<Put>& puts, char fill = ' ') {
  std::string b(length, fill);
  for (const Put& p : puts) b.replace(p.offset, p.text.size(), p.text);
  return b;
}

// A data record: the segment name, the rest of the prefix filled with
// digits (as the segment counters of a real record), so that data taken
// from a wrong offset shows; then 1000 bytes of segment data.
std::string record(const std::string& segment, std::size_t prefix, const std::vector<Put>& data) {
  return block(prefix, {{0, segment}}, '7') + block(1000, data);
}

const std::string kDc40 = block(524, {{0, "EDI_DC40"}, {13, "  00000000004711"}, {39, "ORDERS05"}});
const std::string kDc = block(464, {{0, "EDI_DC"}, {13, "0000000000004712"}, {423, "ORDERS02"}});
// An MQSAPH of 108 bytes: the IDoc begins StrucLength (offset 8) bytes in.
const std::string kSaph = "SAPH" + le32(1) + le32(108) + block(96, {});

const std::string kDc40Items = "IDOC(00000000004711  ) Type(ORDERS05) ";

std::string summary(const std::string& body) {
  CapturedReport c;
  // Exactly as long as the body, so any read past it is caught.
  std::vector<std::uint8_t> exact(body.begin(), body.end());
  summarizeIDOC(c.report, ByteView(exact.data(), exact.size()));
  return c.out.text;
}

// The data records lie 1030 bytes apart with their data 30 bytes in behind
// an EDI_DC40 control record, 1063 and 63 when an MQSAPH frames it; 1010
// and 10, or 1055 and 55, behind an EDI_DC control record; 1010 and 10
// from the start when there is no control record at all.
TEST(IdocSummary, FramingPutsRecordsAndSegmentDataWhereTheControlRecordSays) {
  auto two = [](std::size_t prefix) {
    return record("E2EDK02", prefix, {{3, "PO-1  "}}) + record("E2EDP19", prefix, {{3, "MAT-9"}});
  };
  const std::string items = "PO(PO-1) M(MAT-9) ";
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"EDI_DC40", kDc40 + two(30), kDc40Items + items},
      {"MQSAPH, EDI_DC40", kSaph + kDc40 + two(63), kDc40Items + items},
      {"EDI_DC", kDc + two(10), "IDOC(0000000000004712) Type(ORDERS02) " + items},
      {"MQSAPH, EDI_DC", kSaph + kDc + two(55), "IDOC(0000000000004712) Type(ORDERS02) " + items},
      {"no control record", two(10), items},
      {"MQSAPH, no control record", kSaph + two(10), items},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(summary(k.body), k.expected);
  }
  // The first record at 524 + 1030 = 1554 bytes: the distance is the record
  // length, whatever the records hold.
  EXPECT_EQ(kDc40.size() + two(30).size(), 524u + 2 * 1030u);
  EXPECT_EQ(kSaph.size() + kDc40.size() + two(63).size(), 108u + 524u + 2 * 1063u);
}

TEST(IdocSummary, ControlRecordItems) {
  // A blank type writes no Type item; the number is left-justified in 16.
  EXPECT_EQ(summary(block(524, {{0, "EDI_DC40"}, {13, "42"}})), "IDOC(42              ) ");
  // Sixteen characters fill the number item.
  EXPECT_EQ(summary(block(524, {{0, "EDI_DC40"}, {13, "1234567890123456"}, {39, "X"}})),
            "IDOC(1234567890123456) Type(X) ");
  // An MQSAPH whose length runs past the body leaves nothing behind it.
  EXPECT_EQ(summary("SAPH" + le32(1) + le32(0xFFFFFFF0u) + kDc40), "");
}

// Each known segment with its items, behind an EDI_DC40 control record.
TEST(IdocSummary, SegmentItems) {
  struct Case {
    std::string segment;
    std::vector<Put> data;
    std::string items;
  } cases[] = {
      // clang-format off
      // Suppressed when blank, kept when blank.
      {"E2EDKA1003", {{3, "   0000100234    "}}, "C(0000100234) "},
      {"E2EDKA1003", {}, ""},
      {"E2EDK02", {}, "PO() "},
      // Cut at the decimal point.
      {"E2EDP01", {{11, "  10.000"}}, "\n\tQ(10) "},
      {"E2EDP01", {{11, "..5.25"}}, "\n\tQ(..5) "},
      {"E2EDP01", {{11, ".500"}}, "\n\tQ(.500) "},
      {"E2EDP01", {}, "\n\tQ() "},
      {"E2EDP19", {{3, "MAT-4711"}}, "M(MAT-4711) "},
      // clang-format on
      {"E2CVBAP",
       {{1, "0000000010"}, {17, "M8-BOLT"}, {90, "Hex bolt M8"}, {573, "4500017343"}},
       "\n\tM(M8-BOLT) D(Hex bolt M8) O(4500017343) O(0000000010) "},
      {"E2CVBAP", {}, "\n\tM() D() "},
      // clang-format off
      {"E2ICIT0", {{116, "   125.500"}}, "Q(125) "},
      // E2ICSL0 only when its number at 291 is not 0.
      {"E2ICSL0", {{0, "MAT-1"}, {291, "  12.000"}}, "\n\tM(MAT-1) TQ(12) "},
      {"E2ICSL0", {{0, "MAT-1"}, {291, "0.500"}}, ""},
      {"E2ICSL0", {{0, "MAT-1"}, {291, "  -3"}}, "\n\tM(MAT-1) TQ(-3) "},
      {"E2ICSL0", {{0, "MAT-1"}, {291, "  +0007"}}, "\n\tM(MAT-1) TQ(+0007) "},
      {"E2ICSL0", {{0, "MAT-1"}, {291, "x5"}}, ""},
      {"E2ICSL0", {{0, "MAT-1"}}, ""},
      // "E2KOMG" on six characters; "E2KONP" with its space on seven.
      {"E2KOMGX", {{91, "MAT-7"}}, "M(MAT-7) "},
      {"E2KONP ", {{64, "  19.99"}}, "P(19.99) "},
      {"E2KONPX", {{64, "19.99"}}, ""},
      // The password is masked: eight asterisks when set, empty when blank.
      {"E2KNA1M", {{0, "AG"}, {3, "0000100234"}, {436, "geheim"}}, "F(AG ) C(0000100234) PW(********) "},
      {"E2KNA1M", {{0, "W"}, {3, "1"}}, "F(W  ) C(1) PW() "},
      {"E2KNA1M", {{0, "SHIP"}}, "F(SHI) C(P) PW() "},
      {"E2KNVKM", {{48, "Erika Mustermann"}}, "N(Erika Mustermann) "},
      // Single characters put together: 16, 17 and 19 (18 is not taken).
      {"E2CVBUK", {{16, "AB?C"}}, "S(ABC) "},
      {"E2CVBUK", {{16, "A ?C"}}, "S(A C) "},
      {"E2CVBUK", {{16, "  ?C"}}, "S(C) "},
      {"E2CVBUK", {{18, "?"}}, ""},
      {"E2CVBUK", {{16, std::string("A\0?C", 4)}}, "S(A) "},
      {"E2CVBUP", {{19, "CX"}}, "S(CX) "},
      {"E2CVBUP", {}, ""},
      {"E2CVBRK", {{399, "PO-77"}}, "PO(PO-77) "},
      {"E2CVBRP", {{222, "0000000020"}, {256, "MAT-2"}, {274, "Nut"}}, "\n\tM(MAT-2) D(Nut) O(0000000020) "},
      {"E2CLIPS", {{47, "MAT-3"}, {283, "Washer"}, {349, "30"}}, "\n\tM(MAT-3) D(Washer) O(30) "},
      {"E2CVBAK", {{241, "PO-88"}}, "PO(PO-88) "},
      // The last item of E2MBXYI has no space behind it.
      {"E2MBXYI", {{2, "MAT-4"}, {20, "KG"}, {115, "  7.500"}}, "\n\tM(MAT-4) Q(7.500) T(KG)"},
      // Names that match nothing.
      {"E2EDK0", {{3, "PO-1"}}, ""},
      {"Z1CUSTOM", {{3, "PO-1"}}, ""},
      // clang-format on
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.segment + " -> " + k.items);
    EXPECT_EQ(summary(kDc40 + record(k.segment, 30, k.data)), kDc40Items + k.items);
  }
}

TEST(IdocSummary, RecordsCutShortByTheEndOfTheBody) {
  // The second record ends inside its PO field: it shows what is there.
  std::string body =
      kDc40 + record("E2EDP19", 30, {{3, "MAT-1"}}) + block(30, {{0, "E2CVBAK"}}) + block(244, {{241, "PO-"}});
  EXPECT_EQ(summary(body), kDc40Items + "M(MAT-1) PO(PO-) ");
  // A record of one byte, the last of the body, is not examined; nor is a
  // body of nothing but a control record.
  EXPECT_EQ(summary(kDc40 + "E"), kDc40Items);
  EXPECT_EQ(summary(kDc40.substr(0, 100)), "IDOC(00000000004711  ) Type(ORDERS05) ");
  EXPECT_EQ(summary("EDI_DC"), "IDOC(                ) ");
  EXPECT_EQ(summary(""), "");
}

}  // namespace
}  // namespace cap
