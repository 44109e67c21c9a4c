// The IDoc engine over definitions built in code: what it prints on the
// report stream, its failure messages and excerpts on standard error, and
// that no cut or damaged IDoc makes it read outside the message.
#include "idoc/idoc_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "idoc/definition_store.h"
#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::CapturedReport;
using testing::spaces;

// ---- definitions ---------------------------------------------------------

enum Status { Mandatory = 0, Optional = 1 };

FieldDef field(std::string name, std::int32_t length, std::string text = "") {
  FieldDef f;
  f.name = std::move(name);
  f.length = length;
  f.text = std::move(text);
  return f;
}

NodeDef segment(std::string name, std::string text, std::vector<FieldDef> fields, Status status = Mandatory,
                std::int32_t loopMin = 0, std::int32_t loopMax = 0) {
  NodeDef n;
  n.name = std::move(name);
  n.text = std::move(text);
  n.kind = NodeDef::Segment;
  n.optional = status;
  n.loopMin = loopMin;
  n.loopMax = loopMax;
  n.fields = std::move(fields);
  return n;
}

// A group is known by the name of its first child.
NodeDef group(std::vector<NodeDef> children, Status status = Mandatory, std::int32_t loopMin = 0,
              std::int32_t loopMax = 0) {
  NodeDef n;
  n.name = children.empty() ? "GROUP" : children.front().name;
  n.kind = NodeDef::Group;
  n.optional = status;
  n.loopMin = loopMin;
  n.loopMax = loopMax;
  n.children = std::move(children);
  return n;
}

std::unique_ptr<IdocDef> idoc(std::string name, std::vector<NodeDef> children) {
  auto d = std::make_unique<IdocDef>();
  d->name = std::move(name);
  d->children = std::move(children);
  return d;
}

// Control record: 26 bytes.
std::unique_ptr<IdocDef> controlRecord(const std::string& name = "EDI_DC40") {
  return idoc(name, {segment(name, "Control record",
                             {field("TABNAM", 10, " Table name"), field("IDOCTYP", 10, " IDoc type"),
                              field("DOCNUM", 6, " IDoc number")})});
}

// Data-record headers: 12 bytes without an MQSAPH in front, 15 with one.
std::unique_ptr<IdocDef> iciHeader(const std::string& name = "ICI_DD40") {
  return idoc(name, {segment(name, "Data record header",
                             {field("SEGNAM", 10, " Segment name"), field("HLEVEL", 2, " Level")})});
}
std::unique_ptr<IdocDef> ediHeader() {
  return idoc(
      "EDI_DD40",
      {segment("EDI_DD40", "Data record header (R/3 link)",
               {field("SEGNAM", 10, " Segment name"), field("MANDT", 3, " Client"), field("HLEVEL", 2, " Level")})});
}

NodeDef k01() {
  return segment("E2EDK01005", "Document header general data",
                 {field("CURCY", 3, " Currency"), field("BELNR", 10, " Document number")});
}
NodeDef ka1() {
  return segment("E2EDKA1003", "Document header partner",
                 {field("PARVW", 3, " Partner function"), field("NAME1", 12, " Name")});
}
NodeDef ka3(Status status = Optional) {
  return segment("E2EDKA3001", "Partner additional data",
                 {field("QUALP", 3, " Qualifier"), field("STDPN", 10, " Value")}, status);
}
// The third field begins at byte 40 of the segment data.
NodeDef p01() {
  return segment(
      "E2EDP01006", "Document item general data",
      {field("POSEX", 6, " Item number"), field("ARKTX", 34, " Short text"), field("MENGE", 10, " Quantity")},
      Mandatory, 1, 999);
}

// TYPEA05: a mandatory header segment, an optional partner group (at most
// five) and one to 999 mandatory items.
std::unique_ptr<IdocDef> typeA05(NodeDef partnerGroup = group({ka1(), ka3()}, Optional, 0, 5)) {
  return idoc("TYPEA05", {k01(), std::move(partnerGroup), p01()});
}

// A store holding the control record and both header definitions.
struct Definitions {
  DefinitionStore store{"/nonexistent/"};
  Definitions() {
    store.append(controlRecord());
    store.append(iciHeader());
    store.append(ediHeader());
  }
};

// ---- message bytes -------------------------------------------------------

std::string pad(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

std::string le32(std::int32_t v) { return testing::le32(static_cast<std::uint32_t>(v)); }

std::string control(const std::string& type = "TYPEA05") { return "EDI_DC40  " + pad(type, 10) + "000042"; }

// A data record behind a 12-byte ICI_DD40 header; the segment data is
// always 1000 bytes.
std::string record(const std::string& name, const std::string& data) { return pad(name, 10) + "02" + pad(data, 1000); }
std::string ediRecord(const std::string& name, const std::string& data) {
  return pad(name, 10) + "800" + "02" + pad(data, 1000);
}

const std::string kK01 = "EUR4500001234";
const std::string kKA1ag = "AG ACME CORP   ";
const std::string kKA1we = "WE ACME DEPOT  ";
const std::string kKA3 = "001DE12345678";
std::string item(const std::string& pos) { return pos + pad("BOLT M8 ZINC PLATED", 34) + pad("100", 10); }

// A 108-byte MQSAPH header.
std::string saph(std::int32_t version, std::int32_t length = 108) {
  return "SAPH" + le32(version) + le32(length) + le32(273) + le32(819) + pad("MQSTR", 8) + le32(0) + "800" + "E" +
         pad("r3host", 48) + pad("ALEUSER", 12) + pad("", 8) + "00" + "  ";
}

// ---- expected report lines ----------------------------------------------

using testing::fieldLine;

// A blank IDOCTYP is left out, as every blank field is.
std::string controlLines(const std::string& type = "TYPEA05", const std::string& name = "EDI_DC40") {
  return name + spaces(10 - name.size()) + "Control record\n" + fieldLine("TABNAM", name, " Table name") +
         (type.empty() ? "" : fieldLine("IDOCTYP", type, " IDoc type")) + fieldLine("DOCNUM", "000042", " IDoc number");
}
std::string iciLines(const std::string& segnam) {
  return "ICI_DD40  Data record header\n" + fieldLine("SEGNAM", segnam, " Segment name") +
         fieldLine("HLEVEL", "02", " Level");
}
std::string k01Lines() {
  return "E2EDK01005Document header general data\n" + fieldLine("CURCY", "EUR", " Currency") +
         fieldLine("BELNR", "4500001234", " Document number");
}
std::string ka1Lines(const std::string& parvw, const std::string& name) {
  return "E2EDKA1003Document header partner\n" + fieldLine("PARVW", parvw, " Partner function") +
         fieldLine("NAME1", name, " Name");
}
std::string ka3Lines() {
  return "E2EDKA3001Partner additional data\n" + fieldLine("QUALP", "001", " Qualifier") +
         fieldLine("STDPN", "DE12345678", " Value");
}
std::string p01Lines(const std::string& pos) {
  return "E2EDP01006Document item general data\n" + fieldLine("POSEX", pos, " Item number") +
         fieldLine("ARKTX", "BOLT M8 ZINC PLATED", " Short text") + fieldLine("MENGE", "100", " Quantity");
}

std::string failure(int code, const std::string& excerpt) {
  return "parseMessage failed with error " + std::to_string(code) + ".\nBuffer='" + excerpt + "'.\n";
}

// ---- running the engine --------------------------------------------------

struct Outcome {
  std::string out, console, err;
};

// Parses `body` from a buffer of exactly its size, so that a read past the
// body is a read past the buffer.
Outcome parse(DefinitionStore& store, const std::string& body, bool detailed = false) {
  CapturedReport c;
  c.report.detailed = detailed;
  std::vector<std::uint8_t> buffer(body.begin(), body.end());
  parseMessage(c.report, store, ByteView(buffer.data(), buffer.size()));
  return {c.out.text, c.console.text, c.error.text};
}

// ---- the walk over the data records --------------------------------------

TEST(IdocEngine, HeaderPartnerGroupTwiceAndThreeItemsParseCleanly) {
  Definitions d;
  d.store.append(typeA05());
  std::string body = control() + record("E2EDK01005", kK01) + record("E2EDKA1003", kKA1ag) +
                     record("E2EDKA1003", kKA1we) + record("E2EDP01006", item("000010")) +
                     record("E2EDP01006", item("000020")) + record("E2EDP01006", item("000030"));
  Outcome o = parse(d.store, body);
  EXPECT_EQ(o.out, controlLines() + iciLines("E2EDK01005") + k01Lines() + iciLines("E2EDKA1003") +
                       ka1Lines("AG", "ACME CORP") + iciLines("E2EDKA1003") + ka1Lines("WE", "ACME DEPOT") +
                       iciLines("E2EDP01006") + p01Lines("000010") + iciLines("E2EDP01006") + p01Lines("000020") +
                       iciLines("E2EDP01006") + p01Lines("000030"));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.console, "");
}

TEST(IdocEngine, BodyOfOnlyAControlRecordNeedsNoTypeDefinition) {
  Definitions d;  // TYPEA05 is not defined: it is never looked up
  Outcome o = parse(d.store, control());
  EXPECT_EQ(o.out, controlLines());
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.console, "");
}

// Each case breaks the definition's rules in one way; the walk stops at the
// first failure, keeps what it printed and names the failure on standard
// error, with up to 80 bytes from where it stopped.
TEST(IdocEngine, FailuresOfTheDefinitionsRules) {
  const std::string k = record("E2EDK01005", kK01), a = record("E2EDKA1003", kKA1ag), a3 = record("E2EDKA3001", kKA3),
                    p = record("E2EDP01006", item("000010"));
  struct Case {
    const char* what;
    NodeDef partnerGroup;
    std::string data;
    std::string out;  // behind the control record's lines
    std::string err;
  } cases[] = {
      {"mandatory top-level segment missing: nothing of the data is printed", group({ka1(), ka3()}, Optional, 0, 5),
       a + p, "", "Missing required segment E2EDK01005\n" + failure(1028, a.substr(0, 80))},
      {"a group child of a group occurs fewer times than its minimum",
       group({ka1(), group({ka3()}, Optional, 2, 9)}, Optional, 0, 5), k + a + a3 + p,
       iciLines("E2EDK01005") + k01Lines() + iciLines("E2EDKA1003") + ka1Lines("AG", "ACME CORP") +
           iciLines("E2EDKA3001") + ka3Lines(),
       "Missed min segment count 2 E2EDKA3001\n" + failure(1018, p.substr(0, 80))},
      {"the body ends before a mandatory top-level segment", group({ka1(), ka3()}, Optional, 0, 5), k + a,
       iciLines("E2EDK01005") + k01Lines() + iciLines("E2EDKA1003") + ka1Lines("AG", "ACME CORP"),
       "Missing required segment: E2EDP01\n" + failure(1030, "")},
      {"the body ends before a mandatory child of the second occurrence of a group",
       group({ka1(), ka3(Mandatory)}, Optional, 0, 5), k + a + a3 + a,
       iciLines("E2EDK01005") + k01Lines() + iciLines("E2EDKA1003") + ka1Lines("AG", "ACME CORP") +
           iciLines("E2EDKA3001") + ka3Lines() + iciLines("E2EDKA1003") + ka1Lines("AG", "ACME CORP"),
       "Missing required segment: TYPEA05.(group)E2EDKA1[2].E2EDKA3\n" + failure(1021, "")},
      {"a mandatory segment child of a group is missing", group({ka1(), ka3(Mandatory)}, Optional, 0, 5), k + a + p,
       iciLines("E2EDK01005") + k01Lines() + iciLines("E2EDKA1003") + ka1Lines("AG", "ACME CORP"),
       "Missing required segment E2EDKA3001\n" + failure(1019, p.substr(0, 80))},
      {"the definition is done before the body", group({ka1(), ka3()}, Optional, 0, 5), k + p + k,
       iciLines("E2EDK01005") + k01Lines() + iciLines("E2EDP01006") + p01Lines("000010"),
       "Trailing data in buffer.\n" + failure(1002, k.substr(0, 80))},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Definitions d;
    d.store.append(typeA05(std::move(c.partnerGroup)));
    Outcome o = parse(d.store, control() + c.data);
    EXPECT_EQ(o.out, controlLines() + c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(IdocEngine, BodyEndingInsideASegmentNamesTheFirstFieldNotReached) {
  Definitions d;
  d.store.append(typeA05());
  // 30 bytes of the item: POSEX whole, ARKTX cut after 24 of its 34 bytes,
  // MENGE (from byte 40) missing.
  std::string body =
      control() + record("E2EDK01005", kK01) + pad("E2EDP01006", 10) + "02" + "000010" + "BOLT M8 ZINC PLATED     ";
  Outcome o = parse(d.store, body);
  EXPECT_EQ(o.out, controlLines() + iciLines("E2EDK01005") + k01Lines() + iciLines("E2EDP01006") +
                       "E2EDP01006Document item general data\n" + fieldLine("POSEX", "000010", " Item number") +
                       fieldLine("ARKTX", "BOLT M8 ZINC PLATED     ", " Short text"));
  EXPECT_EQ(o.err, "Missing required field MENGE\n" + failure(1012, ""));
}

TEST(IdocEngine, FailedMinimumAfterANestedErrorReplacesItsCode) {
  // The item loop needs two items; the second item record is cut short, so
  // the nested 1012 comes first and the minimum check then replaces it.
  Definitions d;
  NodeDef items = p01();
  items.loopMin = 2;
  d.store.append(idoc("TYPEA05", {k01(), std::move(items)}));
  std::string body = control() + record("E2EDK01005", kK01) + pad("E2EDP01006", 10) + "02" + "000010";
  Outcome o = parse(d.store, body);
  EXPECT_EQ(o.err, "Missing required field ARKTX\nMissed min segment count 2 E2EDP01006\n" + failure(1029, ""));
}

TEST(IdocEngine, MissingLeadingSegmentOfAGroup) {
  // A mandatory group whose optional leading segment is missing goes on with
  // its other children; an optional one does not occur at all.
  NodeDef lead = ka1();
  lead.optional = Optional;
  for (Status status : {Mandatory, Optional}) {
    SCOPED_TRACE(status == Mandatory ? "mandatory group" : "optional group");
    Definitions d;
    d.store.append(typeA05(group({lead, ka3()}, status, 0, 5)));
    Outcome o = parse(d.store, control() + record("E2EDK01005", kK01) + record("E2EDKA3001", kKA3) +
                                   record("E2EDP01006", item("000010")));
    if (status == Mandatory) {
      EXPECT_EQ(o.out, controlLines() + iciLines("E2EDK01005") + k01Lines() + iciLines("E2EDKA3001") + ka3Lines() +
                           iciLines("E2EDP01006") + p01Lines("000010"));
      EXPECT_EQ(o.err, "");
    } else {
      // The group is passed over and the partner record stays unread.
      EXPECT_EQ(o.out, controlLines() + iciLines("E2EDK01005") + k01Lines());
      EXPECT_EQ(o.err,
                "Missing required segment E2EDP01006\n" + failure(1028, record("E2EDKA3001", kKA3).substr(0, 80)));
    }
  }
}

TEST(IdocEngine, MandatoryTopLevelGroupMissing) {
  Definitions d;
  NodeDef lead = ka1();
  d.store.append(idoc("TYPEA05", {k01(), group({lead}, Mandatory), p01()}));
  Outcome o = parse(d.store, control() + record("E2EDK01005", kK01) + record("E2EDP01006", item("000010")));
  // The group's mandatory leading segment is what is reported missing.
  EXPECT_EQ(o.err, "Missing required segment E2EDKA1003\n" +
                       failure(1019, record("E2EDP01006", item("000010")).substr(0, 80)));
}

TEST(IdocEngine, LoopMaximumLimitsOccurrencesAndZeroActsLikeOne) {
  const std::string a = record("E2EDKA1003", kKA1ag);
  struct Case {
    std::int32_t loopMax;
    int records;
    bool trailing;
  } cases[] = {{0, 1, false}, {0, 2, true}, {1, 2, true}, {2, 2, false}, {2, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("LOOPMAX " + std::to_string(c.loopMax) + ", records " + std::to_string(c.records));
    Definitions d;
    NodeDef partner = ka1();
    partner.loopMax = c.loopMax;
    d.store.append(idoc("TYPEA05", {partner}));
    std::string data;
    for (int i = 0; i < c.records; ++i) data += a;
    Outcome o = parse(d.store, control() + data);
    EXPECT_EQ(o.err, c.trailing ? "Trailing data in buffer.\n" + failure(1002, a.substr(0, 80)) : "");
  }
}

// A group whose children are all optional and absent reads nothing each
// time it is tried; with a loop maximum of 2147483647 the walk must still
// end at once rather than try it that many times.
TEST(IdocEngine, RepeatsThatReadNothingEndAtOnce) {
  const std::int32_t most = 2147483647;
  NodeDef empty =
      group({segment("E2NEVER1", "Never", {}, Optional, 0, most), segment("E2NEVER2", "Never", {}, Optional)},
            Mandatory, 0, most);
  Definitions d;
  d.store.append(idoc("TYPEA05", {group({empty, segment("E2NEVER3", "Never", {}, Optional)}, Mandatory, 0, most)}));
  std::string other = record("E2OTHER", "");
  Outcome o = parse(d.store, control() + other);
  EXPECT_EQ(o.out, controlLines());
  EXPECT_EQ(o.err, "Trailing data in buffer.\n" + failure(1002, other.substr(0, 80)));
}

// A field whose length (from a definition file) is negative takes no bytes:
// the walk never steps back over what it has read, let alone before the
// message.
TEST(IdocEngine, NegativeFieldLengthTakesNoBytes) {
  DefinitionStore store("/nonexistent/");
  store.append(idoc("EDI_DC40", {segment("EDI_DC40", "Control record",
                                         {field("TABNAM", 10, " Table name"), field("BACK", -20, " Corrupt"),
                                          field("IDOCTYP", 10, " IDoc type"), field("DOCNUM", 6, " IDoc number")})}));
  Outcome o = parse(store, control(""));
  // A field of no width prints as a heading line: its name from column 0.
  EXPECT_EQ(o.out, "EDI_DC40  Control record\n" + fieldLine("TABNAM", "EDI_DC40", " Table name") + "BACK" + spaces(41) +
                       " Corrupt\n" + fieldLine("DOCNUM", "000042", " IDoc number"));
  EXPECT_EQ(o.err, "");
}

// The segment data is 1000 bytes whatever its fields cover: the next record
// is read 1000 bytes behind the header.
TEST(IdocEngine, SegmentDataIsAlwaysAThousandBytes) {
  for (std::int32_t length : {13, 1200}) {
    SCOPED_TRACE(length);
    Definitions d;
    d.store.append(
        idoc("TYPEA05", {segment("E2EDK01005", "Header", {field("TEXT", length, " Text")}, Mandatory, 0, 9)}));
    std::string first = pad("E2EDK01005", 10) + "02" + pad("FIRST", 1000);
    std::string second = pad("E2EDK01005", 10) + "02" + pad("SECOND", 1000);
    Outcome o = parse(d.store, control() + first + second);
    // (A 1200-byte field runs on into the next record, and in the last
    // record past the end of the body, which ends it.)
    EXPECT_EQ(o.out, controlLines() + iciLines("E2EDK01005") + "E2EDK01005Header\n" +
                         fieldLine("TEXT", "FIRST", " Text") + iciLines("E2EDK01005") + "E2EDK01005Header\n" +
                         fieldLine("TEXT", "SECOND", " Text"));
    EXPECT_EQ(o.err, "");
  }
}

// A record belongs to a segment by the whole name, or by the name less up to
// three trailing digits.
TEST(IdocEngine, SegmentNameMatching) {
  struct Case {
    const char* definition;
    const char* record;
    bool matches;
  } cases[] = {
      // clang-format off
      {"E2EDK01005", "E2EDK01005", true},  {"E2EDK01005", "E2EDK01006", true}, {"E2EDP01", "E2EDP01", true},
      {"E2EDP01", "E2EDP19", true},        {"E2EDKA1", "E2EDKA1003", true},   {"E2EDP01", "E2EDQ19", false},
      {"E2EDKA", "E2EDK01", false},        {"A1B2", "A1B9", true},            {"A1B2", "A1C2", false},
      {"E1", "E9", true},                  {"E2EDK14", "E2EDKA1003", true},   {"E2EDK01005", "E2EDK", false},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.definition) + " / " + c.record);
    Definitions d;
    d.store.append(idoc("TYPEA05", {segment(c.definition, "Seg", {}, Optional)}));
    std::string rec = record(c.record, "");
    Outcome o = parse(d.store, control() + rec);
    if (c.matches) {
      EXPECT_EQ(o.out, controlLines() + iciLines(c.record) + pad(c.definition, 10) + "Seg\n");
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_EQ(o.out, controlLines());
      EXPECT_EQ(o.err, "Trailing data in buffer.\n" + failure(1002, rec.substr(0, 80)));
    }
  }
}

// ---- the driver ----------------------------------------------------------

TEST(IdocEngine, DriverFailures) {
  const std::string k = record("E2EDK01005", kK01);
  struct Case {
    const char* what;
    std::string body;
    std::string out;
    std::string err;
  } cases[] = {
      {"a second control record", control() + control(), controlLines(),
       "Only one EDI_DC segment allowed:  'EDI_DC40'\n" + failure(1004, control())},
      {"no IDoc type known", control("") + "0123456789", controlLines(""),
       "Unexpected trailing data.\n" + failure(1034, "0123456789")},
      {"a zero byte ends the excerpt", control("") + std::string("AB\0CD", 5), controlLines(""),
       "Unexpected trailing data.\n" + failure(1034, "AB")},
      {"ten bytes after the definition is done", control() + k + "TRAILING10",
       controlLines() + iciLines("E2EDK01005") + k01Lines(),
       "Trailing data in buffer.\n" + failure(1002, "TRAILING10")},
      {"an MQSAPH followed by no control record", saph(1) + "HELLO",
       "MQSAPH 108\n"
       "  Structure Id    = SAPH\n"
       "  Struct. version = 1\n"
       "  Struct. length  = 108\n"
       "  Data encoding   = 273\n"
       "  Data CCSID      = 819\n"
       "  Message format  = MQSTR   \n"
       "  Flags           = 0\n"
       "  R/3 Client Id   = 800\n"
       "  R/3 language    = E\n"
       "  R/3 host name   = r3host" +
           spaces(42) +
           "\n"
           "  R/3 user Id     = ALEUSER     \n"
           "  R/3 password    = " +
           spaces(8) +
           "\n"
           "  R/3 systen no.  = 00\n"
           "  Dummy field     = 48\n",
       "Unexpected trailing data.\n" + failure(1034, "HELLO")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Definitions d;
    d.store.append(idoc("TYPEA05", {k01()}));
    Outcome o = parse(d.store, c.body);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(IdocEngine, HeaderDefinitionFollowsTheMqsaphVersion) {
  {
    Definitions d;
    d.store.append(idoc("TYPEA05", {k01()}));
    // Version 0: no R/3 link header counts, the data records are ICI_DD40.
    Outcome o = parse(d.store, saph(0) + control() + record("E2EDK01005", kK01));
    EXPECT_EQ(o.out.substr(o.out.find("EDI_DC40  Control")), controlLines() + iciLines("E2EDK01005") + k01Lines());
    EXPECT_EQ(o.err, "");
  }
  {
    Definitions d;
    d.store.append(idoc("TYPEA05", {k01()}));
    Outcome o = parse(d.store, saph(1) + control() + ediRecord("E2EDK01005", kK01));
    EXPECT_EQ(o.out.substr(o.out.find("EDI_DC40  Control")),
              controlLines() + "EDI_DD40  Data record header (R/3 link)\n" +
                  fieldLine("SEGNAM", "E2EDK01005", " Segment name") + fieldLine("MANDT", "800", " Client") +
                  fieldLine("HLEVEL", "02", " Level") + k01Lines());
    EXPECT_EQ(o.err, "");
  }
}

TEST(IdocEngine, ControlRecordWithoutVersionUsesUnversionedDefinitions) {
  DefinitionStore store("/nonexistent/");
  store.append(controlRecord("EDI_DC"));
  store.append(iciHeader("ICI_DD"));
  store.append(idoc("TYPEA05", {k01()}));
  std::string body = "EDI_DC    " + pad("TYPEA05", 10) + "000042" + record("E2EDK01005", kK01);
  Outcome o = parse(store, body);
  EXPECT_EQ(o.out, controlLines("TYPEA05", "EDI_DC") + "ICI_DD    Data record header\n" +
                       fieldLine("SEGNAM", "E2EDK01005", " Segment name") + fieldLine("HLEVEL", "02", " Level") +
                       k01Lines());
  EXPECT_EQ(o.err, "");
}

TEST(IdocEngine, ControlRecordGroupsArePassedOver) {
  DefinitionStore store("/nonexistent/");
  store.append(idoc("EDI_DC40", {group({segment("EXTRA", "Never read", {field("X", 50)})}),
                                 segment("EDI_DC40", "Control record",
                                         {field("TABNAM", 10, " Table name"), field("IDOCTYP", 10, " IDoc type"),
                                          field("DOCNUM", 6, " IDoc number")})}));
  store.append(iciHeader());
  store.append(idoc("TYPEA05", {k01()}));
  Outcome o = parse(store, control() + record("E2EDK01005", kK01));
  EXPECT_EQ(o.out, controlLines() + iciLines("E2EDK01005") + k01Lines());
  EXPECT_EQ(o.err, "");
}

// The IDOCTYP value, cut at its first space, is the IDoc type; a second
// IDOCTYP field must agree with it (letter case aside).
TEST(IdocEngine, IdocTypeFromTheControlRecord) {
  const std::string rest = "000042" + record("E2EDK01005", kK01);
  struct Case {
    const char* second;
    std::string err;
  } cases[] = {
      // Agrees but for letter case: the later value is the type looked up.
      {"typea05 ", ""},
      {"TYPEB01 ",
       "IDOC type 'TYPEB01' does not match MessageType 'TYPEA05'\n"
       "MessageType must be blank or match IDOC type\n" +
           failure(1033, ("TYPEB01 " + rest).substr(0, 80))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    DefinitionStore store("/nonexistent/");
    store.append(idoc("EDI_DC40",
                      {segment("EDI_DC40", "Control record",
                               {field("TABNAM", 10), field("IDOCTYP", 10), field("IDOCTYP", 8), field("DOCNUM", 6)})}));
    store.append(iciHeader());
    store.append(idoc("typea05", {k01()}));
    Outcome o = parse(store, "EDI_DC40  TYPEA05   " + std::string(c.second) + rest);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.console, "");
  }
}

// ---- bounds --------------------------------------------------------------

TEST(IdocEngine, MqsaphLengthsThatLeaveNothingToParse) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"negative length", saph(1, -108) + control()},
      {"length past the body", saph(1, 5000) + control()},
      {"too short for its length", "SAPH" + le32(1) + "\x6c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Definitions d;
    Outcome o = parse(d.store, c.body);
    EXPECT_EQ(o.out.rfind("MQSAPH 108\n", 0), 0u);
    EXPECT_EQ(o.out.find("EDI_DC40"), std::string::npos);
    EXPECT_EQ(o.err, "");
  }
}

TEST(IdocEngine, ControlRecordCutShortShowsWhatItHas) {
  Definitions d;
  // IDOCTYP cut after "TYP"; DOCNUM would start behind the body.
  Outcome o = parse(d.store, "EDI_DC40  TYP");
  EXPECT_EQ(o.out, "EDI_DC40  Control record\n" + fieldLine("TABNAM", "EDI_DC40", " Table name") +
                       fieldLine("IDOCTYP", "TYP", " IDoc type"));
  EXPECT_EQ(o.err, "");
}

TEST(IdocEngine, DataRecordHeaderCutShortEndsTheRecord) {
  Definitions d;
  d.store.append(idoc("TYPEA05", {k01()}));
  // The header ends after the segment name: HLEVEL and the data are missing.
  Outcome o = parse(d.store, control() + "E2EDK01005");
  EXPECT_EQ(o.out, controlLines() + "ICI_DD40  Data record header\n" +
                       fieldLine("SEGNAM", "E2EDK01005", " Segment name") + "E2EDK01005Document header general data\n");
  EXPECT_EQ(o.err, "Missing required field CURCY\n" + failure(1012, ""));
}

TEST(IdocEngine, NestingDeeperThanNinetyNineGroupsStopsTheWalk) {
  for (int depth : {99, 100}) {
    SCOPED_TRACE(depth);
    NodeDef node = segment("E2DEEP", "Deep", {field("V", 4)});
    for (int i = 0; i < depth; ++i) node = group({node});
    Definitions d;
    d.store.append(idoc("TYPEA05", {node}));
    std::string deep = record("E2DEEP", "DATA");
    Outcome o = parse(d.store, control() + deep);
    if (depth == 99)
      EXPECT_EQ(o.err, "");
    else
      EXPECT_EQ(o.err,
                "Groups nested deeper than 99 levels: TYPEA05.(group)E2DEEP[1]\n" + failure(1035, deep.substr(0, 80)));
  }
}

TEST(IdocEngine, TypeNamesAndElementPathsAreCut) {
  // A 300-character IDOCTYP value gives a 255-character IDoc type; with 98
  // nested groups, each the second child of the one around it, the path of
  // the innermost group runs past 1999 characters when the body ends before
  // its mandatory last child.
  const std::string typeName(255, 'T');
  NodeDef node = group({segment("E2SEGMX", "S", {}), segment("E2LASTS", "L", {})});
  for (int i = 1; i < 98; ++i) node = group({segment("E2SEGMX", "S", {}), node});
  DefinitionStore store("/nonexistent/");
  store.append(idoc("EDI_DC40", {segment("EDI_DC40", "Control record", {field("TABNAM", 10), field("IDOCTYP", 300)})}));
  store.append(iciHeader());
  store.append(idoc(typeName, {node}));
  std::string data;
  for (int i = 0; i < 98; ++i) data += record("E2SEGMX", "");
  Outcome o = parse(store, "EDI_DC40  " + typeName + std::string(45, 'T') + data);
  std::string path = typeName;
  for (int i = 0; i < 98; ++i) path += ".(group)E2SEGMX[1]";
  ASSERT_GT(path.size(), 1999u);
  EXPECT_EQ(o.err, "Missing required segment: " + path.substr(0, 1999) + ".E2LASTS\n" + failure(1021, ""));
}

// Every length of a cut IDoc, and damaged copies of it, parse without
// reading outside the message (the sanitizer build proves it) and end in
// either success or a failure line.
TEST(IdocEngine, CutAndDamagedIdocsStayInsideTheMessage) {
  Definitions d;
  d.store.append(typeA05());
  std::string whole = saph(1) + control() + ediRecord("E2EDK01005", kK01) + ediRecord("E2EDKA1003", kKA1ag) +
                      ediRecord("E2EDKA3001", kKA3) + ediRecord("E2EDP01006", item("000010"));
  auto check = [&](const std::string& body) {
    Outcome o = parse(d.store, body);
    if (!o.err.empty()) {
      EXPECT_NE(o.err.find("parseMessage failed with error "), std::string::npos);
    }
  };
  for (std::size_t n = 0; n <= whole.size(); ++n) check(whole.substr(0, n));
  // Damage: every header length word, a negative one, names overwritten.
  for (std::int32_t len : {-1, 0, 11, 12, 107, 109, 4000, 0x7fffffff}) {
    std::string body = whole;
    body.replace(8, 4, le32(len));
    check(body);
  }
  for (std::size_t at = 0; at < whole.size(); at += 97) {
    std::string body = whole;
    body[at] = '\0';
    check(body);
    body[at] = static_cast<char>(0xff);
    check(body);
  }
}

}  // namespace
}  // namespace cap
