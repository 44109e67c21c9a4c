/*
 * Tests the two record printers. Each test builds a record from annotated hex text, wraps it in a
 * ByteView and prints it into a CapturedReport. It then compares the captured text with a heading
 * plus field lines built by line(). The confirmation tests check that a blank BESTNR appears only
 * in a detailed report, and that fields past the end of a short record still print. The delivery
 * tests check number formatting, the packed and aligned layouts chosen through
 * report.deliveryLayout, and records cut inside a number.
 */
#include "records/ims_records.h"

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

// A record field line ends in the one-space suffix.
std::string line(const std::string& name, const std::string& value) { return testing::fieldLine(name, value, " "); }

using testing::bytesFromHex;
// Keeps the first n bytes to simulate a record cut short; n must not exceed v.size(), since the
// end iterator is formed without a check.
std::vector<std::uint8_t> firstBytes(const std::vector<std::uint8_t>& v, std::size_t n) {
  return std::vector<std::uint8_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
}
// The view borrows v's storage, so each test keeps its vector alive until the print call returns.
ByteView viewOf(const std::vector<std::uint8_t>& v) { return ByteView(v.data(), v.size()); }

// Both headings pad to 45 characters before the line break: 11 + 34 and 18 + 27.
const std::string kConfirmHeading = "IMS_CONFIRM" + spaces(34) + "\n";
const std::string kDeliveryHeading = "IMS_UPDATEDELIVERY" + spaces(27) + "\n";

// ---- confirmation record ------------------------------------------------

TEST(IMSConfirm, BlankBestnrIsLeftOutUnlessDetailed) {
  // The field widths add up to 97: 8 + 11 + 15 + 15 + 8 + 4×8 + 8, with BESTNR as fifteen 0x20
  // bytes.
  std::vector<std::uint8_t> bytes = bytesFromHex(R"(
    "00004711"          # LIEFER
    "12345678901"       # LIEFSNR
    "OBJ000000000001"   # OBJEKTNR
    20*15               # BESTNR: blank
    "20010731"          # FAELLIGK
    "LV000001" "BE000001" "ZA000001" "AV000001"
    "ZT30    "          # ZAHLTERM
  )");
  // Stops at once if the hex text is miscounted, before any output is compared.
  ASSERT_EQ(bytes.size(), 97u);
  // The BESTNR line is a parameter, so the brief and detailed expectations share every other line.
  auto expected = [](const std::string& bestnr) {
    return kConfirmHeading + line("LIEFER", "00004711") + line("LIEFSNR", "12345678901") +
           line("OBJEKTNR", "OBJ000000000001") + bestnr + line("FAELLIGK", "20010731") + line("LIEFVNR", "LV000001") +
           line("BELEGNR", "BE000001") + line("ZAHLNR", "ZA000001") + line("AVISNR", "AV000001") +
           line("ZAHLTERM", "ZT30    ");
  };

  // A brief report drops the all-blank BESTNR line entirely.
  CapturedReport brief;
  printConfirm(brief.report, viewOf(bytes));
  EXPECT_EQ(brief.out.text, expected(""));

  // With detailed set, the same field prints with an empty value rather than fifteen blanks, while
  // ZAHLTERM keeps its trailing blanks.
  CapturedReport detailed;
  detailed.report.detailed = true;
  printConfirm(detailed.report, viewOf(bytes));
  EXPECT_EQ(detailed.out.text, expected(line("BESTNR", "")));
}

TEST(IMSConfirm, FieldsPastTheEndOfAShortRecordShowNoValue) {
  // 40 bytes: the record ends six bytes into BESTNR.
  std::vector<std::uint8_t> bytes = bytesFromHex(R"("00004711" "12345678901" "OBJ000000000001" "BEST12")");
  CapturedReport c;
  printConfirm(c.report, viewOf(bytes));
  // Fields past the end print with names and empty values even in a brief report, so a missing
  // field is treated differently from a blank one. BESTNR shows only the six bytes present.
  EXPECT_EQ(c.out.text, kConfirmHeading + line("LIEFER", "00004711") + line("LIEFSNR", "12345678901") +
                            line("OBJEKTNR", "OBJ000000000001") + line("BESTNR", "BEST12") + line("FAELLIGK", "") +
                            line("LIEFVNR", "") + line("BELEGNR", "") + line("ZAHLNR", "") + line("AVISNR", "") +
                            line("ZAHLTERM", ""));
}

// ---- delivery update record ----------------------------------------------

TEST(IMSUpdateDelivery, NumbersAlwaysShowAsTheCLibraryPrintsThem) {
  // Byte-packed, every text field blank.
  std::vector<std::uint8_t> bytes = bytesFromHex(R"(
    20*13               # FUNKTION, SATZART, FIRMNR
    le32:-1             # 13 LIEFER
    le32:-2147483648    # 17 LIEFSNR
    20*43               # 21 LIEFHERK .. MENGENEH
    f64:12.5            # 64 LLMENGE
    20*3                # 72 LLMENGE_VZ, PREISEH
    f64:inf             # 75 LLPREIS
    20*3                # 83 WAEHRUNG
    f64:nan             # 86 WLWERT
    20                  # 94 WLWERT_VZ
    le32:2147483647     # 95 KURS
    f64:1e20            # 99 SKTOSATZ: 28 characters, cut at 25
    le32:0              # 107 SKTOFRIS
    20*29               # 111 LIEFIND .. PREISTYP
    f64:-0.0000004      # 140 SKTOSATZ_2
    le32:900001         # 148 BESTNR
    20*41               # 152 BESTTYP .. VALUTDAT
    le32:10             # 193 VERPEINH
    20*276              # 197 VERPTYP .. SATZNR
  )");
  // The last field starts at 197 and runs 276 bytes, which gives the packed length of 473.
  ASSERT_EQ(bytes.size(), 473u);
  CapturedReport c;
  printUpdateDelivery(c.report, viewOf(bytes));
  // Only the numeric fields appear, because the blank text fields are dropped. Doubles print as
  // "%f": 12.5 gives "12.500000" and -0.0000004 rounds to "-0.000000". 1e20 gives 28 characters,
  // which are cut to 25, leaving "100000000000000000000.000". A zero integer still prints "0".
  EXPECT_EQ(c.out.text, kDeliveryHeading +                                             //
                            line("LIEFER", "-1") + line("LIEFSNR", "-2147483648") +    //
                            line("LLMENGE", "12.500000") + line("LLPREIS", "inf") +    //
                            line("WLWERT", "nan") + line("KURS", "2147483647") +       //
                            line("SKTOSATZ", "100000000000000000000.000") +            //
                            line("SKTOFRIS", "0") + line("SKTOSATZ_2", "-0.000000") +  //
                            line("BESTNR", "900001") + line("VERPEINH", "10"));
}

// The same delivery in both layouts: the aligned one has its fill bytes
// set to "X", which must neither show nor be read into a number.
const char* const kPackedDelivery = R"(
  "U" "LIEFUPD1" "0001" # 0 FUNKTION, 1 SATZART, 9 FIRMNR
  le32:4711             # 13 LIEFER
  le32:12               # 17 LIEFSNR
  20*40                 # 21 LIEFHERK .. BUCHVORG
  "STK"                 # 61 MENGENEH
  f64:12.5              # 64 LLMENGE
  "+" "EU"              # 72 LLMENGE_VZ, 73 PREISEH
  f64:3.75              # 75 LLPREIS
  "EUR"                 # 83 WAEHRUNG
  f64:46.875            # 86 WLWERT
  "+"                   # 94 WLWERT_VZ
  le32:1                # 95 KURS
  f64:2                 # 99 SKTOSATZ
  le32:14               # 107 SKTOFRIS
  20*28                 # 111 LIEFIND .. WERK
  "N"                   # 139 PREISTYP
  f64:0                 # 140 SKTOSATZ_2
  le32:900001           # 148 BESTNR
  20*33                 # 152 BESTTYP .. WSTGRU
  "20010702"            # 185 VALUTDAT
  le32:10               # 193 VERPEINH
  "KARTON  "            # 197 VERPTYP
  20*264                # 205 ZAHLBED .. BELZEIT
  "0001"                # 469 SATZNR
)";
// The 31 "X" fill bytes (3+5+5+5+3+7+3) put each le32 on a multiple of 4 and each f64 on a
// multiple of 8, for example LLMENGE at 72 and SKTOSATZ_2 at 168. The total is 473 + 31 = 504
// bytes.
const char* const kAlignedDelivery = R"(
  "U" "LIEFUPD1" "0001" # 0 FUNKTION, 1 SATZART, 9 FIRMNR
  "XXX"                 # 13 fill
  le32:4711             # 16 LIEFER
  le32:12               # 20 LIEFSNR
  20*40                 # 24 LIEFHERK .. BUCHVORG
  "STK"                 # 64 MENGENEH
  "XXXXX"               # 67 fill
  f64:12.5              # 72 LLMENGE
  "+" "EU"              # 80 LLMENGE_VZ, 81 PREISEH
  "XXXXX"               # 83 fill
  f64:3.75              # 88 LLPREIS
  "EUR"                 # 96 WAEHRUNG
  "XXXXX"               # 99 fill
  f64:46.875            # 104 WLWERT
  "+"                   # 112 WLWERT_VZ
  "XXX"                 # 113 fill
  le32:1                # 116 KURS
  f64:2                 # 120 SKTOSATZ
  le32:14               # 128 SKTOFRIS
  20*28                 # 132 LIEFIND .. WERK
  "N"                   # 160 PREISTYP
  "XXXXXXX"             # 161 fill
  f64:0                 # 168 SKTOSATZ_2
  le32:900001           # 176 BESTNR
  20*33                 # 180 BESTTYP .. WSTGRU
  "20010702"            # 213 VALUTDAT
  "XXX"                 # 221 fill
  le32:10               # 224 VERPEINH
  "KARTON  "            # 228 VERPTYP
  20*264                # 236 ZAHLBED .. BELZEIT
  "0001"                # 500 SATZNR
)";

TEST(IMSUpdateDelivery, EachProgramReadsItsOwnLayout) {
  // This lists only the 23 fields that hold non-blank bytes; the blank runs such as LIEFHERK ..
  // BUCHVORG produce no lines.
  const std::string expected = kDeliveryHeading +                                         //
                               line("FUNKTION", "U") + line("SATZART", "LIEFUPD1") +      //
                               line("FIRMNR", "0001") + line("LIEFER", "4711") +          //
                               line("LIEFSNR", "12") + line("MENGENEH", "STK") +          //
                               line("LLMENGE", "12.500000") + line("LLMENGE_VZ", "+") +   //
                               line("PREISEH", "EU") + line("LLPREIS", "3.750000") +      //
                               line("WAEHRUNG", "EUR") + line("WLWERT", "46.875000") +    //
                               line("WLWERT_VZ", "+") + line("KURS", "1") +               //
                               line("SKTOSATZ", "2.000000") + line("SKTOFRIS", "14") +    //
                               line("PREISTYP", "N") + line("SKTOSATZ_2", "0.000000") +   //
                               line("BESTNR", "900001") + line("VALUTDAT", "20010702") +  //
                               line("VERPEINH", "10") + line("VERPTYP", "KARTON  ") +     //
                               line("SATZNR", "0001");

  // Both layouts must print the same text.
  std::vector<std::uint8_t> packed = bytesFromHex(kPackedDelivery);
  ASSERT_EQ(packed.size(), 473u);
  CapturedReport capview;  // no layout set: byte-packed
  printUpdateDelivery(capview.report, viewOf(packed));
  EXPECT_EQ(capview.out.text, expected);

  std::vector<std::uint8_t> aligned = bytesFromHex(kAlignedDelivery);
  ASSERT_EQ(aligned.size(), 504u);
  CapturedReport siphon;
  // Pointing deliveryLayout at the aligned table switches the field offsets. Matching the same
  // expected text shows that the fill never appears and never leaks into a number.
  siphon.report.deliveryLayout = &ims::kDeliveryAligned;
  printUpdateDelivery(siphon.report, viewOf(aligned));
  EXPECT_EQ(siphon.out.text, expected);
}

TEST(IMSUpdateDelivery, NumberCutByTheEndOfTheRecordShowsNoValue) {
  // Each length either keeps all four LIEFER bytes or stops one byte short of them.
  struct Case {
    bool aligned;
    std::size_t length;
    const char* liefer;
  } cases[] = {
      // clang-format off
      {false, 17, "4711"},  // packed LIEFER is bytes 13..16
      {false, 16, ""},
      {true, 20, "4711"},   // aligned LIEFER is bytes 16..19
      {true, 19, ""},
      // clang-format on
  };
  for (const Case& k : cases) {
    // Labels any failure with its layout and length, because the four cases share one body.
    SCOPED_TRACE(::testing::Message() << (k.aligned ? "aligned " : "packed ") << k.length);
    std::vector<std::uint8_t> bytes =
        firstBytes(bytesFromHex(k.aligned ? kAlignedDelivery : kPackedDelivery), k.length);
    CapturedReport c;
    if (k.aligned) c.report.deliveryLayout = &ims::kDeliveryAligned;
    printUpdateDelivery(c.report, viewOf(bytes));

    // The 13 leading text bytes always survive. LIEFER shows 4711 only when complete, a partial
    // number shows no value, and LIEFSNR always lies past the end.
    std::string head = kDeliveryHeading + line("FUNKTION", "U") + line("SATZART", "LIEFUPD1") + line("FIRMNR", "0001") +
                       line("LIEFER", k.liefer) + line("LIEFSNR", "");
    // ASSERT rather than EXPECT, because the line walk below starts right after this prefix.
    ASSERT_EQ(c.out.text.substr(0, head.size()), head);
    // Every later field lies past the end: each shows its name and no
    // value, blank rule or not.
    std::size_t lines = 0;
    // Counts the lines that follow the prefix, and each must end in a line break.
    for (std::size_t at = head.size(); at < c.out.text.size(); ++lines) {
      std::size_t end = c.out.text.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      std::string l = c.out.text.substr(at, end - at);
      // A no-value line is 46 characters long, with all 27 characters from position 19 onward
      // blank.
      EXPECT_EQ(l.size(), 46u) << l;
      EXPECT_EQ(l.substr(19), spaces(27)) << l;
      at = end + 1;
    }
    // 74 fields minus the 5 in the prefix leaves 69, and every one of them prints even though the
    // report is brief.
    EXPECT_EQ(lines, 69u);  // 74 fields, 5 of them above
  }
}

}  // namespace
}  // namespace cap
