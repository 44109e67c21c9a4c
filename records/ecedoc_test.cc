/*
 * Checks the ECEDOC formatter from outside: how the document type is taken from a code, the
 * detailed walk over tags and fixed-width records, the masking of shopper credentials, how a
 * DATUSR value length is read, and the one-line summary. Bodies are built from blank-filled
 * records with text placed at layout offsets. Expected output is built from helpers that reproduce
 * the report's fixed columns. Each PROLOG in a body sets the document type, and that type picks
 * the record layouts used for the tags after it, so most bodies put a prolog first.
 */
#include "records/ecedoc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::CapturedReport;
using testing::spaces;

// ---- Building documents ----------------------------------------------------

// A record of `length` blanks with the given texts at the given offsets
// (offsets within the record body, as the layouts give them).
std::string rec(std::size_t length, std::vector<std::pair<std::size_t, std::string>> values = {}) {
  // Start from blanks so every field not given a text is all spaces, which the report treats as a
  // blank field.
  std::string r(length, ' ');
  // The offset must not exceed the record length, or replace throws; a text that runs past the end
  // lengthens the record instead of being cut.
  for (const auto& [offset, text] : values) r.replace(offset, text.size(), text);
  return r;
}

// The PROLOG body is 22 bytes: the type at offset 0, blanks, "01" at offset 10, then blanks; e.g.
// prolog("OS") gives NC_MsgType "OS" and NC_MsgVersion "01", and the rest fills NC_RESERVED.
std::string prolog(const std::string& type) { return "<PROLOG>" + rec(22, {{0, type}, {10, "01"}}); }

// ---- Expected lines --------------------------------------------------------

// A tag or heading line: the text from column 0, blanks up to column 44.
std::string heading(const std::string& text) {
  std::string line = text;
  // Pads to 45 characters (columns 0 to 44); a longer text would be cut here.
  line.resize(45, ' ');
  return line + "\n";
}

// A record field line: the name from column 2, the value from column 35;
// the line ends after column 49 (at most 15 characters of the value show).
std::string textLine(const std::string& name, const std::string& value) {
  std::string line = "  " + name;
  // Pads the name to column 35; a name of more than 33 characters would be cut to fit.
  line.resize(35, ' ');
  // Only the first 15 characters of the value are kept, so columns 35 to 49 hold it.
  line += value.substr(0, 15);
  // An empty or short value still yields a 50-character line of trailing blanks.
  line.resize(50, ' ');
  return line + "\n";
}

// A field line whose value ends early at a zero byte (a field cut off by the
// end of the body): the line ends where the value does.
std::string cutLine(const std::string& name, const std::string& shown) {
  std::string line = "  " + name;
  // Unlike textLine, nothing pads after the value, matching a line that stops at the zero byte.
  line.resize(35, ' ');
  return line + shown + "\n";
}

// Runs the formatter with the chosen detail flag and also requires that nothing was written to the
// error or console streams, so any such write fails the calling test.
std::string detailedReport(const std::string& body, bool detailed = false) {
  CapturedReport c;
  c.report.detailed = detailed;
  // A buffer of exactly the body's length, so a read past it is caught.
  std::vector<std::uint8_t> bytes(body.begin(), body.end());
  formatECEDOC(c.report, ByteView(bytes.data(), bytes.size()));
  EXPECT_EQ(c.error.text, "");
  EXPECT_EQ(c.console.text, "");
  return c.out.text;
}

// Unlike detailedReport, output to the error and console streams is not checked here.
std::string summary(const std::string& body) {
  CapturedReport c;
  std::vector<std::uint8_t> bytes(body.begin(), body.end());
  summarizeECEDOC(c.report, ByteView(bytes.data(), bytes.size()));
  return c.out.text;
}

// Prolog lines for a full PQ or OS prolog; the blank NC_RESERVED field is absent because these are
// for the non-detailed report.
const std::string kPrologPQLines = heading("<PROLOG>") + textLine("NC_MsgType", "PQ") + textLine("NC_MsgVersion", "01");
const std::string kPrologOSLines = heading("<PROLOG>") + textLine("NC_MsgType", "OS") + textLine("NC_MsgVersion", "01");

// ---- Document types --------------------------------------------------------

TEST(EcedocDocType, FirstTwoCharactersExactlyAndCaseSensitively) {
  // The cases show that only the first two bytes decide the type: "UC" maps to the NC type, "ONX"
  // is ON, lowercase or reversed codes, one byte, no bytes and a zero second byte give None.
  struct Case {
    std::string code;
    EcedocType type;
  } cases[] = {
      // clang-format off
      {"PQ", EcedocType::PQ},   {"OS", EcedocType::OS},   {"PP", EcedocType::PP},
      {"NC", EcedocType::NC},   {"UC", EcedocType::NC},   {"ON", EcedocType::ON},
      {"ONX", EcedocType::ON},  {"on", EcedocType::None}, {"QP", EcedocType::None},
      {"O", EcedocType::None},  {"", EcedocType::None},   {std::string("O\0", 2), EcedocType::None},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The code is passed as a view of exactly its bytes, so the embedded zero byte in the last
    // case is seen.
    EXPECT_EQ(docTypeECEDOC(ByteView::of(c.code)), c.type);
  }
}

// ---- The detailed walk -----------------------------------------------------

struct WalkCase {
  // Label shown by SCOPED_TRACE when a case fails.
  const char* what;
  std::string body;
  // The exact text expected on the output stream.
  std::string expected;
};

// A tag must be followed directly by the next tag; a blank or line feed ends the walk with an
// Unknown Tag line showing at most 40 bytes. E.g. 8 tag bytes, 26 letters and ten digits make 44
// bytes, and the line stops after "012345", the 40th byte.
TEST(EcedocWalk, TagsSeparatorsAndTheEndOfTheBody) {
  const WalkCase cases[] = {
      {"two tags only", "<ECEDOC></ECEDOC>", heading("<ECEDOC>") + heading("</ECEDOC>")},
      {"one tag", "<ECEDOC>", heading("<ECEDOC>")},
      {"a blank between tags ends the walk", "<ECEDOC> </ECEDOC>", heading("<ECEDOC>") + "Unknown Tag ( </ECEDOC>)\n"},
      {"a line feed between tags ends the walk", "<ECEDOC>\n<HEADER></ECEDOC>",
       heading("<ECEDOC>") + "Unknown Tag (\n<HEADER></ECEDOC>)\n"},
      {"one trailing byte is never examined", "<ECEDOC></ECEDOC>\n", heading("<ECEDOC>") + heading("</ECEDOC>")},
      {"two trailing bytes are", "<ECEDOC></ECEDOC>\r\n",
       heading("<ECEDOC>") + heading("</ECEDOC>") + "Unknown Tag (\r\n)\n"},
      {"a closing tag cut off by the end", "<ECEDOC></ECEDOC", heading("<ECEDOC>") + "Unknown Tag (</ECEDOC)\n"},
      {"an unknown tag shows 40 bytes", "<ECEDOC><XYZ123>" + std::string(26, 'a') + "0123456789",
       heading("<ECEDOC>") + "Unknown Tag (<XYZ123>" + std::string(26, 'a') + "012345)\n"},
      {"zero bytes in an unknown tag show as blanks", std::string("<ECEDOC><A\0B>\0", 14),
       heading("<ECEDOC>") + "Unknown Tag (<A B> )\n"},
      {"tags without a record, in any order and unpaired",
       "</USRLST><ITMDAT></HDR040><HEADER></ITM010></DATUSR></PROLOG><USRLST></ITMDAT>"
       "</HDR010></HDR020></HDR030><ITMLST></ITMLST></HEADER><ECEDOC></ECEDOC>",
       heading("</USRLST>") + heading("<ITMDAT>") + heading("</HDR040>") + heading("<HEADER>") + heading("</ITM010>") +
           heading("</DATUSR>") + heading("</PROLOG>") + heading("<USRLST>") + heading("</ITMDAT>") +
           heading("</HDR010>") + heading("</HDR020>") + heading("</HDR030>") + heading("<ITMLST>") +
           heading("</ITMLST>") + heading("</HEADER>") + heading("<ECEDOC>") + heading("</ECEDOC>")},
      {"an empty body prints nothing", "", ""},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each body is copied into a buffer of its exact length, so the cut-off cases also check that
    // the walk stays inside it.
    EXPECT_EQ(detailedReport(c.body), c.expected);
  }
}

TEST(EcedocWalk, RecordLayoutsFollowTheTagAndTheDocumentType) {
  // A 96-byte PQ header. Before any PROLOG it prints as a tag line, then its first 40 bytes as
  // unknown: 14 bytes of text, 8 blanks, "PROD-1", 12 blanks.
  const std::string pqHdr = rec(96, {{0, "01"}, {2, "REF0000001"}, {12, "15"}, {22, "PROD-1"}, {86, "MERCH00001"}});
  const std::string pqHdrLines = heading("<HDR010>PQ") + textLine("VersionNumber", "01") +
                                 textLine("NC_ProductRefNumber", "REF0000001") + textLine("NC_ProductQuanty", "15") +
                                 textLine("NC_ProductNumber", "PROD-1") +
                                 textLine("NC_MerchantRefNumber", "MERCH00001");
  // A 488-byte item record; the cases show this OS item layout is used for ITM010 in a PQ body and
  // before any PROLOG.
  const std::string osItem = rec(488, {{0, "01"}, {12, "MO-7"}, {82, "SHIPPED"}, {238, "handle with care"}});
  const std::string osItemLines =
      heading("<ITM010>OS") + textLine("VersionNumber", "01") + textLine("NC_MerchantOrderNumber", "MO-7") +
      textLine("NC_OrderItemStatus", "SHIPPED") + textLine("NC_ItemComment", "handle with care");
  // A 440-byte ON header, used after the second PROLOG in the type-switching case.
  const std::string onHdr = rec(440, {{0, "01"}, {2, "ORD0000001"}, {12, "20010702"}});
  const std::string onHdrLines = heading("<HDR010>ON") + textLine("VersionNumber", "01") +
                                 textLine("NC_OrderRefNumber", "ORD0000001") + textLine("NC_OrderDate", "20010702");
  // A 2709-byte UC record: the cases expect the NC layout and an "NC" heading for it, with
  // NC_DemogField6 at offset 2699.
  const std::string ucHdr = rec(2709, {{0, "02"}, {2, "shopper1"}, {1082, "Smith"}, {2699, "LAST"}});
  // A 1101-byte shopper record; in an OS body its HDR020 tag is not read as a record, so its first
  // 40 bytes ("01jsmith" and 32 blanks) print as an unknown tag.
  const std::string osShopper = rec(1101, {{0, "01"}, {2, "jsmith"}});

  // In the masked cases, bytes 33 to 39 of the unknown-tag text show as asterisks: seven of them,
  // though "s3cret" fills only six; a body cut at 35 bytes shows two.
  const WalkCase cases[] = {
      {"HDR010 before any PROLOG: its tag line, then its first bytes as an unknown tag", "<ECEDOC><HDR010>" + pqHdr,
       heading("<ECEDOC>") + heading("<HDR010>") + "Unknown Tag (01REF000000115" + spaces(8) + "PROD-1" + spaces(12) +
           ")\n"},
      {"a shopper registration before any PROLOG: its password's bytes in the unknown tag are asterisks",
       "<ECEDOC><HDR010>" + rec(2709, {{0, "01"}, {2, "jsmith"}, {33, "s3cret"}, {45, "s3cret"}}),
       heading("<ECEDOC>") + heading("<HDR010>") + "Unknown Tag (01jsmith" + spaces(25) + "*******)\n"},
      {"the same record cut two bytes into its password: those two bytes are asterisks",
       "<HDR010>" + rec(35, {{0, "01"}, {2, "jsmith"}, {33, "s3"}}),
       heading("<HDR010>") + "Unknown Tag (01jsmith" + spaces(25) + "**)\n"},
      {"HDR020 in an OS document: its tag line, then an unknown tag",
       "<ECEDOC>" + prolog("OS") + "<HDR020>" + osShopper,
       heading("<ECEDOC>") + kPrologOSLines + heading("<HDR020>") + "Unknown Tag (01jsmith" + spaces(32) + ")\n"},
      {"ITM010 in a PQ document: the OS item layout, 488 bytes", prolog("PQ") + "<ITM010>" + osItem + "</ITM010>",
       kPrologPQLines + osItemLines + heading("</ITM010>")},
      {"ITM010 before any PROLOG: the OS item layout", "<ITM010>" + osItem + "</ITM010>",
       osItemLines + heading("</ITM010>")},
      {"UC document: the NC layout with the NC heading, 2709 bytes", prolog("UC") + "<HDR010>" + ucHdr + "</HDR010>",
       heading("<PROLOG>") + textLine("NC_MsgType", "UC") + textLine("NC_MsgVersion", "01") + heading("<HDR010>NC") +
           textLine("VersionNumber", "02") + textLine("NC_LoginId", "shopper1") + textLine("NC_LastName", "Smith") +
           textLine("NC_DemogField6", "LAST") + heading("</HDR010>")},
      {"each PROLOG sets the type for what follows",
       prolog("PQ") + "<HDR010>" + pqHdr + prolog("ON") + "<HDR010>" + onHdr + "<ITM010>",
       kPrologPQLines + pqHdrLines + heading("<PROLOG>") + textLine("NC_MsgType", "ON") +
           textLine("NC_MsgVersion", "01") + onHdrLines +
           // an ON item with no bytes left: every field shows no value
           [] {
             std::string s = heading("<ITM010>ON");
             // After the ON prolog the ITM010 tag ends the body, so every ON item row prints as a
             // cut-off line with no value.
             for (const FieldRow& row : ecedoc::kItm010OnRows) s += cutLine(row.name, "");
             return s;
           }()},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(detailedReport(c.body), c.expected);
  }
}

TEST(EcedocWalk, BlankFieldsShowOnlyInTheDetailedReport) {
  // A 267-byte blank OS header: in the normal report every field is blank, so only the heading
  // lines appear.
  const std::string body = prolog("OS") + "<HDR010>" + rec(267) + "</HDR010>";
  EXPECT_EQ(detailedReport(body), kPrologOSLines + heading("<HDR010>OS") + heading("</HDR010>"));

  // The detailed report also prints blank fields, including the prolog's blank NC_RESERVED, each
  // as a 50-character line with an empty value.
  std::string all = kPrologOSLines + textLine("NC_RESERVED", "") + heading("<HDR010>OS");
  for (const char* name :
       {"VersionNumber", "NC_OrderRefNumber", "NC_CustomerOrderNumber", "NC_CurrencyType", "NC_TotalPrice",
        "NC_TotalTaxPrice", "NC_TotalShippingPrice", "NC_TotalTaxShippingPrice", "NC_ShopperLoginID",
        "NC_MerchantOrderNumber", "NC_OrderStatus", "NC_ScheduleShipDate", "NC_ActualShipDate", "NC_PlaceDate"})
    all += textLine(name, "");
  EXPECT_EQ(detailedReport(body, true), all + heading("</HDR010>"));
}

TEST(EcedocWalk, CredentialsOfAShopperAreMasked) {
  // VersionNumber is left blank, so it is absent from the expected lines; the three credential
  // fields show eight asterisks though each value is six characters.
  const std::string filled = rec(2709, {{2, "shopper1"}, {33, "secret"}, {45, "secret"}, {319, "Fluffy"}});
  EXPECT_EQ(detailedReport(prolog("NC") + "<HDR010>" + filled),
            heading("<PROLOG>") + textLine("NC_MsgType", "NC") + textLine("NC_MsgVersion", "01") +
                heading("<HDR010>NC") + textLine("NC_LoginId", "shopper1") + textLine("NC_Password", "********") +
                textLine("NC_VerifyPassword", "********") + textLine("NC_ChallengeAns", "********"));

  // Blank credentials follow the blank rule like any other field.
  const std::string blank = rec(2709, {{2, "shopper1"}});
  EXPECT_EQ(detailedReport(prolog("NC") + "<HDR010>" + blank),
            heading("<PROLOG>") + textLine("NC_MsgType", "NC") + textLine("NC_MsgVersion", "01") +
                heading("<HDR010>NC") + textLine("NC_LoginId", "shopper1"));
  std::string detailed = detailedReport(prolog("NC") + "<HDR010>" + blank, true);
  EXPECT_NE(detailed.find(textLine("NC_Password", "") + textLine("NC_VerifyPassword", "")), std::string::npos);
  EXPECT_NE(detailed.find(textLine("NC_ChallengeAns", "")), std::string::npos);
  EXPECT_EQ(detailed.find('*'), std::string::npos);

  // A password cut off by the end of the body is still masked.
  EXPECT_EQ(
      detailedReport(prolog("NC") + "<HDR010>" + filled.substr(0, 36)),
      heading("<PROLOG>") + textLine("NC_MsgType", "NC") + textLine("NC_MsgVersion", "01") + heading("<HDR010>NC") +
          [] {
            std::string s = textLine("NC_LoginId", "shopper1") + textLine("NC_Password", "********");
            // from NC_VerifyPassword on nothing is left
            bool past = false;
            for (const FieldRow& row : ecedoc::kHdr010NcRows) {
              // Rows are compared by name, so this relies on kHdr010NcRows holding a row named
              // NC_VerifyPassword; without one, no cut-off lines are added.
              if (std::string_view(row.name) == "NC_VerifyPassword") past = true;
              if (past) s += cutLine(row.name, "");
            }
            return s;
          }());
}

// A DATUSR record is an 8-byte FieldName and a 10-character FieldLength, then the value. In the
// first case 8 + 10 + 5 = 23 bytes pass before "</DATUSR>".
TEST(EcedocWalk, UserFieldIsAsLongAsItsFirstNineLengthCharactersSay) {
  // FieldLength "5" and blanks: a value of 5 bytes, and the next tag 23
  // bytes after the end of "<DATUSR>".
  EXPECT_EQ(detailedReport("<DATUSR>COLOR   5         green</DATUSR>"),
            heading("<DATUSR>OS") + textLine("FieldName", "COLOR") + textLine("FieldLength", "5") +
                textLine("FieldValue", "green") + heading("</DATUSR>"));
  // Ten digits: the tenth is not part of the length (1, not 12), nor of
  // the FieldLength line.
  EXPECT_EQ(detailedReport("<DATUSR>SIZE    0000000012X</DATUSR>"),
            heading("<DATUSR>OS") + textLine("FieldName", "SIZE") + textLine("FieldLength", "000000001") +
                textLine("FieldValue", "X") + heading("</DATUSR>"));
  // A negative length counts as 0: the value line is a heading line, and
  // the next tag follows the 18 bytes directly.
  EXPECT_EQ(detailedReport("<DATUSR>EMPTY   -5        </DATUSR>"),
            heading("<DATUSR>OS") + textLine("FieldName", "EMPTY") + textLine("FieldLength", "-5") + "FieldValue" +
                spaces(40) + "\n" + heading("</DATUSR>"));
  // A value longer than the line shows its first 15 characters.
  EXPECT_EQ(detailedReport("<DATUSR>NOTE    20        abcdefghijklmnopqrst</DATUSR>"),
            heading("<DATUSR>OS") + textLine("FieldName", "NOTE") + textLine("FieldLength", "20") +
                textLine("FieldValue", "abcdefghijklmno") + heading("</DATUSR>"));
  // A value that runs past the body shows what there is, and the walk ends.
  EXPECT_EQ(detailedReport("<DATUSR>HUGE    999999999 abc</DATUSR>"),
            heading("<DATUSR>OS") + textLine("FieldName", "HUGE") + textLine("FieldLength", "999999999") +
                cutLine("FieldValue", "abc</DATUSR>"));
}

// The cases pin the parse: leading blanks or a tab are skipped, one sign is allowed, digits stop
// at the first non-digit or zero byte, a negative or missing number gives 0, and only the first
// nine characters count, so "0000000012" gives 1.
TEST(EcedocWalk, StatedLengthIsReadTheWayAtoiReadsIt) {
  struct Case {
    std::string field;  // the ten FieldLength characters
    std::uint32_t length;
  } cases[] = {
      // clang-format off
      {"5         ", 5},  {"12        ", 12}, {"0000000012", 1},         {"  +7      ", 7},
      {"\t3        ", 3}, {"-5        ", 0},  {"abc       ", 0},         {"          ", 0},
      {"7x9       ", 7},  {"+-3       ", 0},  {"999999999 ", 999999999}, {std::string("4\0" "2       ", 10), 4},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Eight bytes of FieldName ahead of the ten length characters, giving the 18-byte record start
    // the length is read from.
    std::string record = "NAME    " + c.field;
    EXPECT_EQ(ecedoc::datusrValueLength(ByteView::of(record)), c.length);
  }
  // Characters past the end of the message are no digits.
  EXPECT_EQ(ecedoc::datusrValueLength(ByteView::of("NAME    4")), 4u);
}

TEST(EcedocWalk, RecordCutOffByTheEndShowsEmptyValuesAndEndsTheWalk) {
  // Four bytes of PROLOG: NC_MsgType shows them, the rest show no value.
  EXPECT_EQ(detailedReport("<ECEDOC><PROLOG>PQ01"), heading("<ECEDOC>") + heading("<PROLOG>") +
                                                        cutLine("NC_MsgType", "PQ01") + cutLine("NC_MsgVersion", "") +
                                                        cutLine("NC_RESERVED", ""));
  // A PROLOG tag at the very end: a PROLOG with no bytes, of type none.
  EXPECT_EQ(detailedReport("<PROLOG>"), heading("<PROLOG>") + cutLine("NC_MsgType", "") + cutLine("NC_MsgVersion", "") +
                                            cutLine("NC_RESERVED", ""));
}

// ---- The summary -----------------------------------------------------------

TEST(EcedocSummary, ItemsOfEachDocumentType) {
  // An ON body using every wrapper tag. HDR030, HDR040 and DATUSR add nothing to the summary. The
  // second item's blank product is left out and its quantity "  5  " shows trimmed as Q(5).
  const std::string onDocument =
      "<ECEDOC>" + prolog("ON") + "<HEADER><HDR010>" + rec(440, {{0, "01"}, {2, "ORD0000001"}}) + "</HDR010>" +
      "<HDR020>" + rec(1101, {{2, "jsmith"}, {33, "Smith"}}) + "</HDR020><HDR030>" + rec(940, {{2, "Jones"}}) +
      "</HDR030><HDR040>" + rec(1050, {{2, "Supplier"}}) + "</HDR040></HEADER><ITMLST><ITMDAT><ITM010>" +
      rec(2044, {{25, "WIDGET-1"}, {369, "2"}}) + "</ITM010><ITM010>" + rec(2044, {{369, "  5  "}}) +
      "</ITM010></ITMDAT></ITMLST><USRLST><DATUSR>GIFT    4         wrap</DATUSR></USRLST></ECEDOC>";
  // An OS header with the order at offset 2 and the status at offset 211.
  const std::string osHeader = rec(267, {{2, "PO-1"}, {211, "SHIPPED"}});
  // An OS item whose 70-character comment the summary cuts to 60.
  const std::string osItem = rec(488, {{12, "MO-7"}, {82, "BACKORDER"}, {238, std::string(70, 'c')}});

  // Each summary entry is a letter code and a value in parentheses followed by one blank; item
  // entries come after a newline and a tab.
  const WalkCase cases[] = {
      {"two tags only: nothing", "<ECEDOC></ECEDOC>", ""},
      {"ON: type, order, shopper; each item on a line of its own, a blank product left out", onDocument,
       "Type(ON) PO(ORD0000001) C(jsmith) \n\tM(WIDGET-1) Q(2) Q(5) "},
      {"OS with order and status", "<ECEDOC>" + prolog("OS") + "<HDR010>" + osHeader + "</HDR010></ECEDOC>",
       "Type(OS) PO(PO-1) S(SHIPPED) "},
      {"OS: a blank order left out, a blank status kept",
       "<ECEDOC>" + prolog("OS") + "<HDR010>" + rec(267) + "</HDR010></ECEDOC>", "Type(OS) S() "},
      {"OS item line: comment cut at 60, merchant order, item status",
       "<ECEDOC>" + prolog("OS") + "<ITM010>" + osItem + "</ITM010></ECEDOC>",
       "Type(OS) \n\tD(" + std::string(60, 'c') + ") O(MO-7) IS(BACKORDER) "},
      {"OS item line with every value blank", prolog("OS") + "<ITM010>" + rec(488), "Type(OS) \n\tD() O() IS() "},
      {"PQ: product and quantity", prolog("PQ") + "<HDR010>" + rec(96, {{12, "15"}, {22, "PROD-1"}}),
       "Type(PQ) M(PROD-1) Q(15) "},
      {"PP: the product cut at 10 characters, the price",
       prolog("PP") + "<HDR010>" + rec(225, {{12, "19.99"}, {68, "ABCDEFGHIJKLMNOP"}}),
       "Type(PP) M(ABCDEFGHIJ) P(19.99) "},
      {"UC: its own type code, shopper, masked password, last name",
       prolog("UC") + "<HDR010>" + rec(2709, {{2, "shopper1"}, {33, "secret"}, {1082, "Smith"}}),
       "Type(UC) C(shopper1) PW(********) N(Smith) "},
      {"NC with a blank password: an empty value", prolog("NC") + "<HDR010>" + rec(2709, {{2, "shopper1"}}),
       "Type(NC) C(shopper1) PW() N() "},
      {"HDR020 to HDR040 read by their ON layouts in any document",
       prolog("OS") + "<HDR020>" + rec(1101, {{2, "jsmith"}}) + "</HDR020><HDR030>" + rec(940) + "</HDR030><HDR040>" +
           rec(1050) + "</HDR040>",
       "Type(OS) C(jsmith) "},
      {"HDR010 before any PROLOG: nothing for it, then an unknown tag", "<ECEDOC><HDR010>" + rec(96, {{22, "PROD-1"}}),
       "Unknown Tag (" + spaces(22) + "PROD-1" + spaces(12) + ")\n"},
      {"a shopper registration before any PROLOG: its password is masked in the unknown tag",
       "<ECEDOC><HDR010>" + rec(2709, {{0, "01"}, {2, "jsmith"}, {33, "s3cret"}}),
       "Unknown Tag (01jsmith" + spaces(25) + "*******)\n"},
      {"a PROLOG cut to one byte", "<PROLOG>P", "Type(P) "},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(summary(c.body), c.expected);
  }
}

}  // namespace
}  // namespace cap
