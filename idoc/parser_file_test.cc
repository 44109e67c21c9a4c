// The ".parser" reader: line splitting, numbers, every level's keywords,
// comments, the end of the file closing open blocks, long lines, a file in
// the layout of SAP's exports, and real exports where CAPVIEW_CORPUS names
// them.
#include "idoc/parser_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "idoc/definition_store.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;

using testing::ScopedRuntimeDir;
using testing::TempDir;
using testing::writeFile;

// The whole tree of a definition, one line per record, so that a test can
// compare everything the loader recorded with a text written by hand.
void dumpNode(std::ostringstream& o, const NodeDef& n, int indent) {
  o << std::string(indent, ' ') << (n.isGroup() ? "GROUP " : "SEGMENT ") << n.name << " text='" << n.text
    << "' flags=" << n.flags << " level=" << n.level << " optional=" << n.optional << " min=" << n.loopMin
    << " max=" << n.loopMax << "\n";
  for (const NodeDef& c : n.children) dumpNode(o, c, indent + 2);
  for (const FieldDef& f : n.fields) {
    o << std::string(indent + 2, ' ') << "FIELD " << f.name << " text='" << f.text << "' flags=" << f.flags
      << " type=" << int(f.typeFlag) << " length=" << f.length << "\n";
  }
}

std::string dump(const IdocDef* def) {
  if (!def) return "(none)\n";
  std::ostringstream o;
  o << "IDOC " << def->name << " flags=" << def->flags << "\n";
  for (const NodeDef& c : def->children) dumpNode(o, c, 2);
  return o.str();
}

// A definition file in a fresh directory, read by a fresh store.
class ParserFileTest : public ::testing::Test {
 protected:
  ParserFileTest() : report(out, console, error), store(dir.path().string() + "/") { ctx.report = &report; }

  const IdocDef* load(const std::string& text, std::string_view name, const char* file = "test.parser") {
    const fs::path p = dir.path() / file;
    writeFile(p, text);
    return store.loadParserFile(ctx, name, p.string());
  }

  TempDir dir;
  ScopedRuntimeDir lockDirectory{dir.path().string()};
  StringSink out, console, error;
  Report report;
  ParseContext ctx;
  DefinitionStore store;
};

TEST(SplitLine, KeywordAndValue) {
  struct Case {
    std::string line, keyword, value;
  } cases[] = {
      {"NAME IDOCTYP", "NAME", "IDOCTYP"},
      {"NAME=IDOCTYP", "NAME", "IDOCTYP"},
      // clang-format off
      {"  LENGTH = 30  ", "LENGTH", "30"},
      {"\t==LENGTH\t=\t30\n", "LENGTH", "30"},
      {"TEXT a = b   ", "TEXT", "a = b"},           // inner blanks and equals signs stay
      {"TEXT x\t \r\n", "TEXT", "x\t"},             // trailing spaces go, tabs stay
      {"TEXT first\rsecond", "TEXT", "first"},      // the value ends at a line end
      {"END_FIELDS\r\n", "END_FIELDS", ""},
      {"BEGIN_IDOC ORD\0ERS", "BEGIN_IDOC", "ORD"},  // a zero byte ends the line
      {"", "", ""},
      {"  \t \r\n", "", ""},
      {"*comment", "", ""},
      {"# NAME X", "", "NAME X"},
      {"/RB04/Z1 x", "", "x"},
      {"-- x", "", "x"},
      {"NAME /RB04/Z1YP3VE1EDP01001", "NAME", "/RB04/Z1YP3VE1EDP01001"},
      // clang-format on
  };
  // The zero byte case needs its real length.
  cases[8].line = std::string("BEGIN_IDOC ORD\0ERS", 18);
  for (const Case& c : cases) {
    KeywordLine k = splitLine(c.line);
    EXPECT_EQ(k.keyword, c.keyword) << "line '" << c.line << "'";
    EXPECT_EQ(k.value, c.value) << "line '" << c.line << "'";
  }
}

TEST(DefinitionNumber, DecimalWithSignAndClamp) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"000010", 10},
      {"30", 30},
      // clang-format off
      {"  -5", -5},
      {"+7", 7},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"9999999999", 2147483647},
      {"99999999999999999999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-9999999999", -2147483647 - 1},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(definitionNumber(c.text), c.value) << "'" << c.text << "'";
}

constexpr const char* kControlRecordDump =
    "IDOC EDI_DC40 flags=0\n"
    "  SEGMENT EDI_DC40 text='Control record' flags=0 level=0 optional=0 min=0 max=0\n"
    "    FIELD KEY1 text='' flags=0 type=0 length=10\n"
    "    FIELD IDOCTYP text='IDoc type' flags=0 type=0 length=30\n";

TEST_F(ParserFileTest, ControlRecordDefinitionWithOrWithoutItsEndLines) {
  const std::string body =
      "BEGIN_SEGMENT_SECTION\n"
      "BEGIN_IDOC EDI_DC40\n"
      "BEGIN_SEGMENT EDI_DC40\n"
      "TEXT Control record\n"
      "BEGIN_FIELDS\n"
      "NAME KEY1\n"
      "LENGTH 000010\n"
      "NAME IDOCTYP\n"
      "TEXT IDoc type\n"
      "LENGTH 30\n"
      "END_FIELDS\n";
  const std::string crlf =
      "BEGIN_SEGMENT_SECTION\r\nBEGIN_IDOC EDI_DC40\r\nBEGIN_SEGMENT EDI_DC40\r\nTEXT Control record\r\n"
      "BEGIN_FIELDS\r\nNAME KEY1\r\nLENGTH 000010\r\nNAME IDOCTYP\r\nTEXT IDoc type\r\nLENGTH 30\r\n"
      "END_FIELDS\r\nEND_SEGMENT\r\nEND_IDOC\r\nEND_SEGMENT_SECTION\r\n";
  const std::string files[] = {
      body + "END_SEGMENT\nEND_IDOC\nEND_SEGMENT_SECTION\n",
      body,  // the end of the file closes every block
      // ... and completes the last field, without END_FIELDS or a last line feed
      body.substr(0, body.size() - std::string("\nEND_FIELDS\n").size()),
      crlf,
  };
  for (const std::string& text : files) {
    DefinitionStore fresh(dir.path().string() + "/");
    writeFile(dir.path() / "a.parser", text);
    EXPECT_EQ(dump(fresh.loadParserFile(ctx, "EDI_DC40", (dir.path() / "a.parser").string())), kControlRecordDump)
        << text;
    EXPECT_EQ(fresh.cachedCount(), 1u);
    EXPECT_EQ(ctx.error, 0);
  }
  EXPECT_EQ(console.text, "");
  EXPECT_EQ(error.text, "");
}

TEST_F(ParserFileTest, KeywordsAndValuesMayBeSeparatedByBlanksAndEqualsSigns) {
  const IdocDef* def = load(
      "BEGIN_SEGMENT_SECTION\n"
      "BEGIN_IDOC=T\n"
      "BEGIN_SEGMENT = S\n"
      "TEXT a = b  \n"
      "BEGIN_FIELDS\n"
      "NAME=F1\n"
      "LENGTH=30\n"
      "NAME  F2\n"
      "  LENGTH = 30  \n"
      "TEXT\t= x = y\n",
      "T");
  EXPECT_EQ(dump(def),
            "IDOC T flags=0\n"
            "  SEGMENT S text='a = b' flags=0 level=0 optional=0 min=0 max=0\n"
            "    FIELD F1 text='' flags=0 type=0 length=30\n"
            "    FIELD F2 text='x = y' flags=0 type=0 length=30\n");
}

TEST_F(ParserFileTest, CommentsAndBlankLinesAreSkippedAtEveryLevelWithoutANote) {
  ctx.trace = true;  // not even a trace note
  const IdocDef* def = load(
      "* file level\n# file level\n/ file level\n- file level\n\n"
      "BEGIN_SEGMENT_SECTION\n* section\n\n"
      "BEGIN_IDOC T\n# idoc\n   \n"
      "BEGIN_GROUP 1\n/ group\n\t\n"
      "BEGIN_SEGMENT S\n- segment\n\r\n"
      "BEGIN_FIELDS\n*fields\n"
      "NAME F\n#LENGTH 99\n"
      "LENGTH 4\n",
      "T");
  EXPECT_EQ(dump(def),
            "IDOC T flags=0\n"
            "  GROUP S text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "    SEGMENT S text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "      FIELD F text='' flags=0 type=0 length=4\n");
  EXPECT_EQ(console.text, "");
}

TEST_F(ParserFileTest, UnknownKeywordAtFileLevelIsNoticedOnStandardOutput) {
  // Also with the trace off: the notice does not go through the engine's log.
  const IdocDef* def = load(
      "IDoc definitions of the installation\n"
      "BEGIN_RECORD_SECTION\n"
      "  NAME TABNAM\n"
      "BEGIN_SEGMENT_SECTION\n"
      "BEGIN_IDOC T\n"
      "END_IDOC\n"
      "END_SEGMENT_SECTION\n"
      "END_RECORD_SECTION\n",
      "T");
  EXPECT_EQ(console.text,
            "Unexspected token 'IDoc'\n"
            "Unexspected token 'BEGIN_RECORD_SECTION'\n"
            "Unexspected token 'NAME'\n"
            "Unexspected token 'END_RECORD_SECTION'\n");
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(dump(def), "IDOC T flags=0\n");
}

TEST_F(ParserFileTest, GroupIsNamedAfterItsFirstChildAndTakesNoText) {
  ctx.trace = true;
  const IdocDef* def = load(
      "BEGIN_SEGMENT_SECTION\n"
      "BEGIN_IDOC T\n"
      "BEGIN_GROUP 1\n"
      "TEXT Partner information\n"
      "STATUS OPTIONAL\n"
      "LOOPMAX 5\n"
      "BEGIN_SEGMENT E2EDKA1\n"
      "END_SEGMENT\n"
      "BEGIN_SEGMENT E2EDKA3001\n"
      "END_SEGMENT\n"
      "END_GROUP\n"
      "BEGIN_GROUP 2\n"  // led by a group: named as that group begins
      "BEGIN_GROUP 3\n"
      "BEGIN_SEGMENT E2EDP01\n"
      "END_SEGMENT\n"
      "END_GROUP\n"
      "END_GROUP\n"
      "BEGIN_GROUP 4\n"  // no children: keeps its own name
      "LEVEL 02\n"
      "LOOPMIN 1\n"
      "END_GROUP\n",
      "T");
  EXPECT_EQ(dump(def),
            "IDOC T flags=0\n"
            "  GROUP E2EDKA1 text='' flags=0 level=0 optional=1 min=0 max=5\n"
            "    SEGMENT E2EDKA1 text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "    SEGMENT E2EDKA3001 text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "  GROUP 3 text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "    GROUP E2EDP01 text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "      SEGMENT E2EDP01 text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "  GROUP 4 text='' flags=0 level=2 optional=0 min=1 max=0\n");
  EXPECT_EQ(console.text, "Unexspected token 'TEXT'\n");
}

TEST_F(ParserFileTest, FlagsAreInheritedAsTheyStandWhenARecordBegins) {
  const IdocDef* def = load(
      "BEGIN_SEGMENT_SECTION\n"
      "BEGIN_IDOC T\n"
      "BEGIN_SEGMENT BEFORE\n"
      "END_SEGMENT\n"
      "TRIM\n"
      "BEGIN_SEGMENT AFTER\n"
      "NONULLS\n"
      "BEGIN_FIELDS\n"
      "NOTRIM\n"  // no field yet: nothing to change
      "NAME F1\n"
      "NOTRIM\n"
      "NAME F2\n"
      "END_FIELDS\n"
      "NULLS\n"
      "BEGIN_FIELDS\n"
      "NAME F3\n"
      "END_FIELDS\n"
      "END_SEGMENT\n"
      "BEGIN_GROUP G\n"
      "NOTRIM\n"
      "NONULLS\n"
      "BEGIN_SEGMENT INNER\n"
      "END_SEGMENT INNER\n"
      "END_GROUP SOMETHING ELSE\n"  // an END line need not name its block
      "NOTRIM\n"
      "END_IDOC\n",
      "T");
  EXPECT_EQ(dump(def),
            "IDOC T flags=0\n"
            "  SEGMENT BEFORE text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "  SEGMENT AFTER text='' flags=2 level=0 optional=0 min=0 max=0\n"
            "    FIELD F1 text='' flags=1 type=0 length=0\n"
            "    FIELD F2 text='' flags=3 type=0 length=0\n"
            "    FIELD F3 text='' flags=2 type=0 length=0\n"
            "  GROUP INNER text='' flags=1 level=0 optional=0 min=0 max=0\n"
            "    SEGMENT INNER text='' flags=1 level=0 optional=0 min=0 max=0\n");
}

TEST_F(ParserFileTest, StatusAndTypeAreMandatoryOnlyForTheWordMandatory) {
  const IdocDef* def = load(
      "BEGIN_SEGMENT_SECTION\n"
      "BEGIN_IDOC T\n"
      "BEGIN_SEGMENT NONE\n"
      "BEGIN_FIELDS\n"
      "NAME NOTYPE\n"
      "NAME MAND\n"
      "TYPE Mandatory\n"
      "NAME CHAR\n"
      "TYPE CHARACTER\n"
      "END_FIELDS\n"
      "END_SEGMENT\n"
      "BEGIN_SEGMENT LOWER\nSTATUS mandatory\nEND_SEGMENT\n"
      "BEGIN_SEGMENT UPPER\nSTATUS MANDATORY   \nEND_SEGMENT\n"
      "BEGIN_SEGMENT OPT\nSTATUS OPTIONAL\nEND_SEGMENT\n"
      "BEGIN_SEGMENT OTHER\nSTATUS MANDATORY2\nEND_SEGMENT\n"
      "BEGIN_SEGMENT TAB\nSTATUS MANDATORY\t\nEND_SEGMENT\n"
      "BEGIN_SEGMENT EMPTY\nSTATUS\nEND_SEGMENT\n",
      "T");
  EXPECT_EQ(dump(def),
            "IDOC T flags=0\n"
            "  SEGMENT NONE text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "    FIELD NOTYPE text='' flags=0 type=0 length=0\n"
            "    FIELD MAND text='' flags=0 type=0 length=0\n"
            "    FIELD CHAR text='' flags=0 type=1 length=0\n"
            "  SEGMENT LOWER text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "  SEGMENT UPPER text='' flags=0 level=0 optional=0 min=0 max=0\n"
            "  SEGMENT OPT text='' flags=0 level=0 optional=1 min=0 max=0\n"
            "  SEGMENT OTHER text='' flags=0 level=0 optional=1 min=0 max=0\n"
            "  SEGMENT TAB text='' flags=0 level=0 optional=1 min=0 max=0\n"
            "  SEGMENT EMPTY text='' flags=0 level=0 optional=1 min=0 max=0\n");
}

TEST_F(ParserFileTest, OneFileMayHoldSeveralIdocs) {
  const std::string text =
      "BEGIN_SEGMENT_SECTION\n"
      "BEGIN_IDOC FIRST\nBEGIN_SEGMENT A\nEND_SEGMENT\nEND_IDOC\n"
      "BEGIN_IDOC SECOND\nBEGIN_SEGMENT B\nEND_SEGMENT\nEND_IDOC\n"
      "END_SEGMENT_SECTION\n";
  EXPECT_EQ(dump(load(text, "SECOND")),
            "IDOC SECOND flags=0\n"
            "  SEGMENT B text='' flags=0 level=0 optional=0 min=0 max=0\n");
  EXPECT_EQ(dump(store.exactLookup("FIRST")),
            "IDOC FIRST flags=0\n"
            "  SEGMENT A text='' flags=0 level=0 optional=0 min=0 max=0\n");
  // A name the file lacks: the whole file is read, nothing is returned, and
  // no failure is set.
  DefinitionStore other(dir.path().string() + "/");
  writeFile(dir.path() / "b.parser", text);
  EXPECT_EQ(other.loadParserFile(ctx, "THIRD", (dir.path() / "b.parser").string()), nullptr);
  EXPECT_EQ(ctx.error, 0);
  EXPECT_EQ(other.cachedCount(), 2u);
  EXPECT_NE(other.exactLookup("SECOND"), nullptr);
}

// With the trace on, every keyword that a level does not know leaves a note;
// the keywords it accepts and ignores leave none.
TEST_F(ParserFileTest, UnknownKeywordsBelowFileLevelAreTraceNotes) {
  ctx.trace = true;
  const IdocDef* def = load(
      "BEGIN_SEGMENT_SECTION\n"                   // 1
      "EXTENSION SECTION\n"                       // 2
      "BEGIN_IDOC T\n"                            // 3
      "EXTENSION Y04VORDERS05\n"                  // 4
      "BEGIN_SEGMENT S\n"                         // 5
      "SEGMENTTYPE E1S\n"                         // 6
      "QUALIFIED\n"                               // 7
      "BEGIN_SEGMENT NESTED\n"                    // 8: segments do not nest
      "TEXT Outer text\n"                         // 9: still the outer segment
      "BEGIN_FIELDS\n"                            // 10
      "LENGTH 7\n"                                // 11: no field yet
      "NAME F\n"                                  // 12
      "TYPE CHARACTER\n"                          // 13
      "LENGTH 3\n"                                // 14
      "FIELD_POS 0001\n"                          // 15
      "BYTE_FIRST 1\nBYTE_LAST 3\n"               // 16, 17
      "VALUE X\nVALUE_TEXT x\nVALUE_RANGE 1 2\n"  // 18-20
      "CHARACTER_FIRST  000001 \r\n"              // 21
      "END_FIELDS\n"                              // 22
      "END_SEGMENT\n"                             // 23: ends S
      "LOOPMAX 3\n"                               // 24: IDoc level does not know it
      "END_SEGMENT\n"                             // 25
      "END_IDOC\n",                               // 26
      "T");
  EXPECT_EQ(dump(def),
            "IDOC T flags=0\n"
            "  SEGMENT S text='Outer text' flags=0 level=0 optional=0 min=0 max=0\n"
            "    FIELD F text='' flags=0 type=1 length=3\n");
  EXPECT_EQ(console.text,
            "Unexspected token 'EXTENSION'\n"
            "Unexspected token 'EXTENSION'\n"
            "Unexspected token 'QUALIFIED'\n"
            "Unexspected token 'BEGIN_SEGMENT'\n"
            "Unexspected function 'CHARACTER_FIRST' 'CHARACTER_FIRST  000001 \r\n' 21\n"
            "Unexspected token 'LOOPMAX'\n"
            "Unexspected token 'END_SEGMENT'\n");
  EXPECT_EQ(store.linesRead(), 26);
}

TEST_F(ParserFileTest, LongLinesAreReadInPiecesAndLongTextsCut) {
  ctx.trace = true;
  const std::string longName(300, 'N');
  const std::string longText = "TEXT " + std::string(4090, 'x') + std::string(905, 'y') + "\n";  // 5000 + LF
  const std::string exactPiece = "TEXT " + std::string(4090, 'z') + "\n";                        // 4095 + LF
  const IdocDef* def = load(
      "BEGIN_SEGMENT_SECTION\n"
      "BEGIN_IDOC " +
          longName +
          "\n"
          "BEGIN_SEGMENT S\n" +
          longText + exactPiece + "END_SEGMENT\n",
      longName.substr(0, 255));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->name, std::string(255, 'N'));
  ASSERT_EQ(def->children.size(), 1u);
  EXPECT_EQ(def->children[0].text, std::string(255, 'z'));
  // The rest of the 5000-character line is a line of its own, and so is the
  // line feed behind a line of exactly 4095 characters.
  EXPECT_EQ(console.text, "Unexspected token '" + std::string(905, 'y') + "'\n");
  EXPECT_EQ(store.linesRead(), 8);
}

TEST_F(ParserFileTest, LoopLimitsBeyondThirtyTwoBitsAreClamped) {
  const IdocDef* def = load(
      "BEGIN_SEGMENT_SECTION\nBEGIN_IDOC T\n"
      "BEGIN_SEGMENT E2EDKT2001\nLOOPMIN 0000000001\nLOOPMAX 9999999999\nLEVEL -99999999999\nEND_SEGMENT\n",
      "T");
  EXPECT_EQ(dump(def),
            "IDOC T flags=0\n"
            "  SEGMENT E2EDKT2001 text='' flags=0 level=-2147483648 optional=0 min=1 max=2147483647\n");
}

TEST_F(ParserFileTest, DeepNestingStopsAtTheLimitWithoutExhaustingTheStack) {
  std::string text = "BEGIN_SEGMENT_SECTION\nBEGIN_IDOC T\n";
  for (int i = 0; i < 100000; ++i) text += "BEGIN_GROUP G\n";
  text += "BEGIN_SEGMENT S\n";
  const IdocDef* def = load(text, "T");
  ASSERT_NE(def, nullptr);
  int groups = 0;
  for (const NodeDef* n = &def->children.at(0);; n = &n->children.at(0)) {
    ++groups;
    if (n->children.empty()) break;
  }
  EXPECT_EQ(groups, 1000);
}

// A definition file as SAP systems export it, written for this test
// (tests/data/sap_export.txt): a record section that this reader does not
// know (one notice per line but the blank one), indentation and runs of
// blanks, zero-padded numbers, a loop limit beyond 32 bits, bare QUALIFIED
// lines, an EXTENSION line, CHARACTER_FIRST and CHARACTER_LAST in every
// field, a group named by its number, segment and field names with "/",
// and a Latin-1 byte in a TEXT value, kept as it is.
TEST_F(ParserFileTest, AnExportInSapsLayoutLoads) {
  const fs::path file = fs::path(SOURCE_DIR) / "tests" / "data" / "sap_export.txt";
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  const IdocDef* def = store.loadParserFile(ctx, "ZTESTORD01", file.string());
  EXPECT_EQ(dump(def),
            "IDOC ZTESTORD01 flags=0\n"
            "  SEGMENT E2TSTK1001 text='' flags=0 level=1 optional=0 min=1 max=1\n"
            "    FIELD ACTION text='Action code' flags=0 type=1 length=3\n"
            "    FIELD MENGE text='Menge f\xfcr die Lieferung' flags=0 type=1 length=15\n"
            "  GROUP E2TSTP1002 text='' flags=0 level=1 optional=1 min=1 max=2147483647\n"
            "    SEGMENT E2TSTP1002 text='' flags=0 level=2 optional=0 min=1 max=1\n"
            "      FIELD POSEX text='Item number' flags=0 type=1 length=6\n"
            "    SEGMENT /XY01/Z1TSTP1001 text='' flags=0 level=3 optional=1 min=1 max=2147483647\n"
            "      FIELD /XY01/YORDNR text='Customer order number' flags=0 type=1 length=9\n");
  EXPECT_EQ(console.text,
            "Unexspected token 'BEGIN_RECORD_SECTION'\n"
            "Unexspected token 'BEGIN_CONTROL_RECORD'\n"
            "Unexspected token 'BEGIN_FIELDS'\n"
            "Unexspected token 'NAME'\n"
            "Unexspected token 'TEXT'\n"
            "Unexspected token 'TYPE'\n"
            "Unexspected token 'LENGTH'\n"
            "Unexspected token 'FIELD_POS'\n"
            "Unexspected token 'CHARACTER_FIRST'\n"
            "Unexspected token 'CHARACTER_LAST'\n"
            "Unexspected token 'NAME'\n"
            "Unexspected token 'TEXT'\n"
            "Unexspected token 'TYPE'\n"
            "Unexspected token 'LENGTH'\n"
            "Unexspected token 'FIELD_POS'\n"
            "Unexspected token 'CHARACTER_FIRST'\n"
            "Unexspected token 'CHARACTER_LAST'\n"
            "Unexspected token 'END_FIELDS'\n"
            "Unexspected token 'END_CONTROL_RECORD'\n"
            "Unexspected token 'END_RECORD_SECTION'\n");
  EXPECT_EQ(error.text, "");
  EXPECT_EQ(ctx.error, 0);
  EXPECT_EQ(store.cachedCount(), 1u);
  EXPECT_EQ(store.linesRead(), 90);
}

// Real definition files exported from SAP systems may not be handed on, so
// they stay outside the tree: this test reads them only from the folder
// that CAPVIEW_CORPUS names (its parser/ folder when it has one), and every
// file it expects must be there. Each opens with a record section that this
// reader does not know, one notice per line, and then loads its segment
// section in full.
TEST(ParserFileCorpus, RealExportsLoad) {
  const char* root = std::getenv("CAPVIEW_CORPUS");
  if (!root || !*root) GTEST_SKIP() << "CAPVIEW_CORPUS names no folder of real exports";
  fs::path corpus = root;
  if (fs::is_directory(corpus / "parser")) corpus /= "parser";
  ASSERT_TRUE(fs::is_directory(corpus)) << "CAPVIEW_CORPUS=" << root << " is no folder";

  struct Counts {
    int groups = 0, segments = 0, clamped = 0;
  };
  struct Walk {
    static void node(const NodeDef& n, Counts& c) {
      if (n.loopMax == 2147483647) ++c.clamped;
      if (!n.isGroup()) {
        ++c.segments;
        return;
      }
      ++c.groups;
      for (const NodeDef& child : n.children) node(child, c);
    }
  };
  struct Case {
    const char* file;
    const char* asName;    // the name it is saved under
    const char* idocName;  // the name its BEGIN_IDOC gives
    std::size_t topLevel;
    int groups, segments, clamped;
    std::vector<std::string> topLevelGroups;
  } cases[] = {
      {"delfor02.txt", "DELFOR02", "DELFOR02", 2, 2, 11, 0, {"E2EDK09003"}},
      {"orders05.txt",
       "ORDERS05",
       "ORDERS05",
       17,
       12,
       58,
       5,
       {"E2EDKA1003", "E2EDKT1002", "E2EDP01011", "E2CUCFG003", "E2EDL37006"}},
      {"y04vorders05.txt",
       "Y04VORDERS05",
       "ORDERS05",
       17,
       12,
       59,
       5,
       {"E2EDKA1003", "E2EDKT1002", "E2EDP01011", "E2CUCFG003", "E2EDL37006"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(fs::is_regular_file(corpus / c.file)) << "missing: " << (corpus / c.file);
    TempDir dir;
    ScopedRuntimeDir lockDirectory(dir.path().string());
    fs::create_directories(dir.path() / "bin");
    fs::copy_file(corpus / c.file, dir.path() / "bin" / (std::string(c.asName) + ".parser"));
    StringSink out, console, error;
    Report report(out, console, error);
    ParseContext ctx;
    ctx.report = &report;
    DefinitionStore store((dir.path() / "bin").string() + "/");
    store.loadSegmentDefinition(ctx, c.asName);
    const IdocDef* def = store.exactLookup(c.idocName);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(store.cachedCount(), 1u);
    EXPECT_EQ(def->children.size(), c.topLevel);
    Counts counts;
    std::vector<std::string> groups;
    for (const NodeDef& n : def->children) {
      Walk::node(n, counts);
      if (n.isGroup()) groups.push_back(n.name);
    }
    EXPECT_EQ(counts.groups, c.groups);
    EXPECT_EQ(counts.segments, c.segments);
    EXPECT_EQ(counts.clamped, c.clamped);
    EXPECT_EQ(groups, c.topLevelGroups);
    std::size_t notices = 0;
    for (std::size_t p = 0; (p = console.text.find("Unexspected token '", p)) != std::string::npos; ++p) ++notices;
    EXPECT_EQ(notices, 483u);
    EXPECT_EQ(error.text, "");
  }
}

}  // namespace
}  // namespace cap
