#include "base/record_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::bytesFromHex;
using testing::CapturedReport;

// clang-format off
constexpr FieldRow kRows[] = {
    // name     offset width kind           suffix
    {"Id",           0,   4, Show::Text,    nullptr},
    {"Count",        4,   4, Show::Dec32,   nullptr},
    {"Flags",        8,   4, Show::Hex32w8, nullptr},
    {"State",       12,   1, Show::Hex8,    nullptr},
    {"",            13,   3, Show::Gap,     nullptr},
    {"Token",       16,   4, Show::Id,      nullptr},
};
// clang-format on
static_assert(tilesExactly(kRows, 20));
static_assert(rowNamed(kRows, "Flags").offset == 8);

// A gap, an overlap and a short total each fail the proof.
// clang-format off
constexpr FieldRow kGap[] = {{"a", 0, 4, Show::Text, nullptr}, {"b", 5, 4, Show::Text, nullptr}};
constexpr FieldRow kOverlap[] = {{"a", 0, 4, Show::Text, nullptr}, {"b", 3, 4, Show::Text, nullptr}};
// clang-format on
static_assert(!tilesExactly(kGap, 9));
static_assert(!tilesExactly(kOverlap, 7));
static_assert(!tilesExactly(kRows, 21));

// Reads the fields of one record written in both byte orders; the bytes
// read the same numbers in the order they were written in.
TEST(RecordLayout, FieldValuesReadInTheOrderTheRecordWasWrittenIn) {
  for (const char* order : {"le32", "be32"}) {
    SCOPED_TRACE(order);
    const std::string o(order);
    const std::vector<std::uint8_t> bytes =
        bytesFromHex("\"ID  \" " + o + ":-7 " + o + ":0x80000001 c3 00 00 00 de ad be ef");
    const ByteView v(bytes.data(), bytes.size());
    const ByteOrder byteOrder = o == "be32" ? ByteOrder::Big : ByteOrder::Little;

    FieldValue count = fieldValue(rowNamed(kRows, "Count"), v, byteOrder);
    EXPECT_EQ(count.type, FieldValue::Type::Number);
    EXPECT_EQ(count.number, -7);
    FieldValue flags = fieldValue(rowNamed(kRows, "Flags"), v, byteOrder);
    EXPECT_EQ(flags.number, 0x80000001);  // unsigned
    EXPECT_EQ(fieldValue(rowNamed(kRows, "State"), v, byteOrder).number, 0xc3);
    FieldValue id = fieldValue(rowNamed(kRows, "Id"), v, byteOrder);
    EXPECT_EQ(id.type, FieldValue::Type::Text);
    EXPECT_EQ(id.bytes.chars(), "ID  ");
    FieldValue token = fieldValue(rowNamed(kRows, "Token"), v, byteOrder);
    EXPECT_EQ(token.type, FieldValue::Type::Bytes);
    EXPECT_EQ(token.bytes.chars(), "\xde\xad\xbe\xef");
    EXPECT_EQ(fieldValue(kRows[4], v, byteOrder).type, FieldValue::Type::None);  // the gap
  }
}

TEST(RecordLayout, ANumberCutOffByTheEndHasNoValueButTextKeepsWhatThereIs) {
  const std::vector<std::uint8_t> bytes = bytesFromHex("\"ID\"");
  const ByteView cut(bytes.data(), bytes.size());
  EXPECT_EQ(fieldValue(rowNamed(kRows, "Count"), cut).type, FieldValue::Type::None);
  FieldValue id = fieldValue(rowNamed(kRows, "Id"), cut);
  EXPECT_EQ(id.type, FieldValue::Type::Text);
  EXPECT_EQ(id.bytes.chars(), "ID");
}

// One table printed in two looks: field lines and the MQMD dump's lines.
// clang-format off
constexpr FieldRow kDumpable[] = {
    // name     offset width kind         suffix
    {"Id",           0,   4, Show::Text,  nullptr},
    {"Count",        4,   4, Show::Dec32, nullptr},
    {"Token",        8,   4, Show::Id,    nullptr},
};
// clang-format on

std::string dumpLine(const std::string& name, const std::string& value) {
  return "  " + name + std::string(17 - name.size(), ' ') + value + "\n";
}

TEST(RecordLayout, OneTablePrintsInTheLookItsLayoutNames) {
  const std::vector<std::uint8_t> bytes = bytesFromHex("\"ID  \" be32:12 \"ab\" 00 00");
  const ByteView v(bytes.data(), bytes.size());
  CapturedReport lines;
  printRecord(lines.report, RecordLayout{kDumpable, 12}, v, ByteOrder::Big);
  EXPECT_EQ(lines.out.text, testing::fieldLine("Id", "ID  ") + testing::fieldLine("Count", "12") +
                                testing::fieldLine("Token", "0x61620000"));
  CapturedReport dump;
  printRecord(dump.report, RecordLayout{kDumpable, 12, Look::Dump}, v, ByteOrder::Big);
  EXPECT_EQ(dump.out.text, dumpLine("Id", "ID  ") + dumpLine("Count", "12") +
                               dumpLine("Token", "'ab                      '") + std::string(19, ' ') +
                               "x'61620000'\n");
}

}  // namespace
}  // namespace cap
