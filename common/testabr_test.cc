/*
 * Tests the CICS bridge commarea formatter `printTESTABR` by comparing its captured report text
 * with text built field by field. Each expected line comes from `line`. Each commarea sits in a
 * buffer of exactly its own bytes. The expected report is the title, the field lines and a
 * separator of 45 spaces. The tests check that blank fields are left out unless the report is
 * detailed, that a full 72-byte record shows every field whole, and that a record cut short shows
 * what it holds and empty values for the rest.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/formatters.h"
#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::CapturedReport;
using testing::spaces;

// A field line with no suffix: name from column 2, value from column 20,
// 45 characters.
std::string line(const std::string& name, const std::string& value) {
  // The name is padded to 18 characters and the value to 25, so 2 + 18 + 25 gives 45 characters.
  // For example, "CA_PASS_NO" (10) gets 8 spaces and the value "1" gets 24.
  return "  " + name + spaces(18 - name.size()) + value + spaces(25 - value.size()) + "\n";
}

const std::string kTitle = "CICS bridge Task\n";
const std::string kSeparator = spaces(45) + "\n";

// The commarea in a buffer of exactly its length (so that AddressSanitizer
// sees any read past it).
std::vector<std::uint8_t> record(const std::string& text) { return {text.begin(), text.end()}; }
ByteView viewOf(const std::vector<std::uint8_t>& v) { return ByteView(v.data(), v.size()); }

// Task, pass, call type, return code (blank), function, transaction,
// program: the CA_ fields.
const std::string kCaFields = "TESTABR 12 ATRN1PGM00001";
// These are the lines of `kCaFields` when the record is not detailed. The blank return code (the
// space after "12") has no line, so there are six lines for seven fields.
const std::string kCaLines = line("CICS_bridge_task", "TESTABR ") + line("CA_PASS_NO", "1") +
                             line("CA_CALL_TYPE", "2") + line("CA_CALL_FUNC", "A") +
                             line("CA_CALLING_TRNID", "TRN1") + line("CA_CALLING_PGMID", "PGM00001");

TEST(TESTABR, BlankFieldsAreLeftOutUnlessDetailed) {
  // The record is 24 bytes of CA_ fields followed by 48 blanks that fill all six LK_ fields. In
  // the brief report the return code and every LK_ line disappear. The detailed report keeps them
  // with empty values.
  std::vector<std::uint8_t> bytes = record(kCaFields + spaces(48));
  ASSERT_EQ(bytes.size(), 72u);

  CapturedReport brief;
  printTESTABR(brief.report, viewOf(bytes));
  EXPECT_EQ(brief.out.text, kTitle + kCaLines + kSeparator);

  CapturedReport detailed;
  detailed.report.detailed = true;
  printTESTABR(detailed.report, viewOf(bytes));
  EXPECT_EQ(detailed.out.text, kTitle +                                                        //
                                   line("CICS_bridge_task", "TESTABR ") +                      //
                                   line("CA_PASS_NO", "1") + line("CA_CALL_TYPE", "2") +       //
                                   line("CA_RETURN_CODE", "") + line("CA_CALL_FUNC", "A") +    //
                                   line("CA_CALLING_TRNID", "TRN1") +                          //
                                   line("CA_CALLING_PGMID", "PGM00001") +                      //
                                   line("LK_MERCHANT", "") + line("LK_MATERIAL", "") +         //
                                   line("LK_QUANTITY", "") + line("LK_ACTION", "") +           //
                                   line("LK_DATE", "") + line("LK_TIME", "") + kSeparator);
}

TEST(TESTABR, EveryFieldShowsWhole) {
  // The LK_ field widths are 10, 18, 5, 1, 8 and 6, which add up to 48. Together with the 24 CA_
  // bytes that makes the 72 asserted below.
  std::vector<std::uint8_t> bytes = record(kCaFields + "MERCH00001" "MAT-4711-0815-XYZ9" "00012" "U" "20010702" "134545");
  ASSERT_EQ(bytes.size(), 72u);
  CapturedReport c;
  printTESTABR(c.report, viewOf(bytes));
  EXPECT_EQ(c.out.text, kTitle + kCaLines +                                      //
                            line("LK_MERCHANT", "MERCH00001") +                  //
                            line("LK_MATERIAL", "MAT-4711-0815-XYZ9") +          //
                            line("LK_QUANTITY", "00012") + line("LK_ACTION", "U") +  //
                            line("LK_DATE", "20010702") + line("LK_TIME", "134545") + kSeparator);
}

TEST(TESTABR, FieldsPastTheEndOfAShortMessageShowNoValue) {
  // 29 bytes: the message ends five bytes into LK_MERCHANT. The missing
  // bytes are not blanks, so their lines show even without -d.
  std::vector<std::uint8_t> bytes = record(kCaFields + "MERCH");
  CapturedReport c;
  printTESTABR(c.report, viewOf(bytes));
  EXPECT_EQ(c.out.text, kTitle + kCaLines +                                         //
                            line("LK_MERCHANT", "MERCH") + line("LK_MATERIAL", "") +  //
                            line("LK_QUANTITY", "") + line("LK_ACTION", "") +        //
                            line("LK_DATE", "") + line("LK_TIME", "") + kSeparator);
}

}  // namespace
}  // namespace cap
