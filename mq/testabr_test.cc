/*
 * Checks printTESTABR on 72-byte commareas and on a short one. Each test builds the bytes from
 * text, prints them into a captured report and compares the whole text, title line and closing
 * blank line included. kCaFields and kCaLines give the first 24 bytes and the lines they print in
 * brief mode, so each test spells out only the LK_ part.
 */
#include "mq/testabr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::CapturedReport;
using testing::spaces;

using testing::fieldLine;

const std::string kTitle = "CICS bridge Task\n";

// The commarea in a buffer of exactly its length (so that AddressSanitizer
// sees any read past it).
std::vector<std::uint8_t> record(const std::string& text) { return {text.begin(), text.end()}; }
ByteView viewOf(const std::vector<std::uint8_t>& v) { return ByteView(v.data(), v.size()); }

// Task, pass, call type, return code (blank), function, transaction,
// program: the CA_ fields.
const std::string kCaFields = "TESTABR 12 ATRN1PGM00001";
// CA_RETURN_CODE is a blank byte, so the brief lines leave it out; only the detailed case shows
// its empty line.
const std::string kCaLines = fieldLine("CICS_bridge_task", "TESTABR ") + fieldLine("CA_PASS_NO", "1") +
                             fieldLine("CA_CALL_TYPE", "2") + fieldLine("CA_CALL_FUNC", "A") +
                             fieldLine("CA_CALLING_TRNID", "TRN1") + fieldLine("CA_CALLING_PGMID", "PGM00001");

TEST(TESTABR, BlankFieldsAreLeftOutUnlessDetailed) {
  // 24 bytes of CA_ fields plus 48 blanks, the sum of the LK_ widths 10 + 18 + 5 + 1 + 8 + 6.
  std::vector<std::uint8_t> bytes = record(kCaFields + spaces(48));
  ASSERT_EQ(bytes.size(), 72u);

  CapturedReport brief;
  printTESTABR(brief.report, viewOf(bytes));
  // Without detailed, a field whose bytes are all blanks prints no line.
  EXPECT_EQ(brief.out.text, kTitle + kCaLines + testing::kBlankLine);

  CapturedReport detailed;
  // Detailed prints every field of the layout, and an all-blank field shows an empty value.
  detailed.report.detailed = true;
  printTESTABR(detailed.report, viewOf(bytes));
  EXPECT_EQ(detailed.out.text, kTitle +                                                                //
                                   fieldLine("CICS_bridge_task", "TESTABR ") +                         //
                                   fieldLine("CA_PASS_NO", "1") + fieldLine("CA_CALL_TYPE", "2") +     //
                                   fieldLine("CA_RETURN_CODE", "") + fieldLine("CA_CALL_FUNC", "A") +  //
                                   fieldLine("CA_CALLING_TRNID", "TRN1") +                             //
                                   fieldLine("CA_CALLING_PGMID", "PGM00001") +                         //
                                   fieldLine("LK_MERCHANT", "") + fieldLine("LK_MATERIAL", "") +       //
                                   fieldLine("LK_QUANTITY", "") + fieldLine("LK_ACTION", "") +         //
                                   fieldLine("LK_DATE", "") + fieldLine("LK_TIME", "") + testing::kBlankLine);
}

TEST(TESTABR, EveryFieldShowsWhole) {
  // Each LK_ value fills its width exactly (10, 18, 5, 1, 8 and 6 bytes after the 24 of
  // kCaFields), so every field shows in full.
  std::vector<std::uint8_t> bytes = record(kCaFields +
                                           "MERCH00001"
                                           "MAT-4711-0815-XYZ9"
                                           "00012"
                                           "U"
                                           "20010702"
                                           "134545");
  ASSERT_EQ(bytes.size(), 72u);
  CapturedReport c;
  printTESTABR(c.report, viewOf(bytes));
  EXPECT_EQ(c.out.text, kTitle + kCaLines +                                                    //
                            fieldLine("LK_MERCHANT", "MERCH00001") +                           //
                            fieldLine("LK_MATERIAL", "MAT-4711-0815-XYZ9") +                   //
                            fieldLine("LK_QUANTITY", "00012") + fieldLine("LK_ACTION", "U") +  //
                            fieldLine("LK_DATE", "20010702") + fieldLine("LK_TIME", "134545") + testing::kBlankLine);
}

TEST(TESTABR, FieldsPastTheEndOfAShortMessageShowNoValue) {
  // 29 bytes: the message ends five bytes into LK_MERCHANT. The missing
  // bytes are not blanks, so their lines show even without -d.
  std::vector<std::uint8_t> bytes = record(kCaFields + "MERCH");
  CapturedReport c;
  printTESTABR(c.report, viewOf(bytes));
  // The five bytes of LK_MERCHANT that are present print as they are. The fields wholly past the
  // end print empty values, in brief mode too.
  EXPECT_EQ(c.out.text, kTitle + kCaLines +                                                     //
                            fieldLine("LK_MERCHANT", "MERCH") + fieldLine("LK_MATERIAL", "") +  //
                            fieldLine("LK_QUANTITY", "") + fieldLine("LK_ACTION", "") +         //
                            fieldLine("LK_DATE", "") + fieldLine("LK_TIME", "") + testing::kBlankLine);
}

}  // namespace
}  // namespace cap
