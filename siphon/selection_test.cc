// The selection predicate and its option values, without a queue manager.
#include "siphon/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "siphon/move.h"

namespace cap {
namespace {

// Lowest byte first: le32(1) is 01 00 00 00; the cast to unsigned keeps the shifts of a negative
// value such as -1 well defined.
std::string le32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
  return s;
}
std::string be32(std::int32_t v) {
  std::string s = le32(v);
  return std::string(s.rbegin(), s.rend());
}
// Blank-padded or cut to exactly width, as the fixed-width name fields of the MQ headers are
// stored.
std::string padded(const std::string& text, std::size_t width) {
  std::string s = text;
  s.resize(width, ' ');
  return s;
}

// An MQDLH in either byte order.
std::string dlh(std::int32_t reason, const std::string& destQ, const std::string& destQm, const std::string& format,
                std::int32_t encoding, std::int32_t ccsid, bool bigEndian = false) {
  // Every integer, Version included, is written in the chosen order, so the big one only reads
  // right when the header's own byte order is used.
  auto i32 = [bigEndian](std::int32_t v) { return bigEndian ? be32(v) : le32(v); };
  return "DLH " + i32(1) + i32(reason) + padded(destQ, 48) + padded(destQm, 48) + i32(encoding) + i32(ccsid) +
         padded(format, 8) + i32(6) + padded("HANDLER", 28) + "20261201" + "10000000";
}

ByteView view(const std::string& s) { return ByteView::of(s); }

// 2026-12-16 12:00:00.00 UTC in hundredths of a second since 1970.
constexpr std::int64_t kStart = 1797422400LL * 100;

// Only PutDate and PutTime differ from the default descriptor, so the age criteria alone decide
// each case.
Mqmd putAt(const char* date, const char* time) {
  Mqmd md = defaultDescriptor();
  mdSetChars(md, md::PutDate, date);
  mdSetChars(md, md::PutTime, time);
  return md;
}

TEST(Selection, AgesCountFromTheStartAndAPutTimeThatIsNoDateNeverMatches) {
  Selection older, newer;
  std::string hint;
  ASSERT_EQ(readSelectionOption("older-than", "2h", older, hint), SelectionRead::Read);
  ASSERT_EQ(readSelectionOption("newer-than", "2h", newer, hint), SelectionRead::Read);
  struct Case {
    const char* date;
    const char* time;
    bool older, newer;
  };
  // Each case is judged against both 2h selections; a put after the start gives a negative age,
  // which counts as newer, and a date that cannot be read (month 13, a letter, blanks) selects
  // under neither.
  const Case cases[] = {
      {"20261216", "09595999", true, false},  // 2 h and a hundredth ago
      {"20261216", "10000001", false, true},  // just under 2 h ago
      {"20261216", "13000000", false, true},  // put after the start (another clock)
      {"20010702", "13454512", true, false},  {"20261316", "10000000", false, false},  // month 13
      {"2026121X", "10000000", false, false}, {"        ", "        ", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    EXPECT_EQ(selects(older, putAt(c.date, c.time), view(""), kStart), c.older);
    EXPECT_EQ(selects(newer, putAt(c.date, c.time), view(""), kStart), c.newer);
  }
}

TEST(Selection, BodyCriteriaLookBehindTheHeadersAndDeadLetterCriteriaAtTheDlh) {
  const Mqmd md = defaultDescriptor();
  // The two dead letters differ in reason, destination, byte order and body, and plain holds the
  // header-like words only as body text, so each criterion tells the three apart.
  const std::string little = dlh(2053, "ORDERS.IN", "QM1", "MQSTR", 546, 1208) + "<order>4711</order>";
  const std::string big = dlh(2085, "INVOICES", "QM1", "MQSTR", 546, 1208, true) + "invoice \r\n";
  const std::string plain = "plain ORDERS.IN 2053";
  struct Case {
    const char* option;
    const char* value;
    bool little, big, plain;
  };
  // ORDERS.IN inside little's MQDLH does not count for contains, mixed-case hex still matches
  // big's CR LF, and dest compares whole names, so ORDERS misses ORDERS.IN.
  const Case cases[] = {
      {"contains", "4711", true, false, false},
      {"contains", "ORDERS.IN", false, false, true},  // in the header only, or in a plain body
      {"contains-hex", "0d0A", false, true, false},
      {"reason", "2053", true, false, false},
      {"reason", "MQRC_UNKNOWN_OBJECT_NAME", false, true, false},  // read in its own byte order
      {"reason", "258", false, false, false},
      {"dest", "INVOICES", false, true, false},
      {"dest", "ORDERS", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + "=" + c.value);
    Selection s;
    std::string hint;
    // A fresh Selection for each case, so no option's value carries into the next case.
    ASSERT_EQ(readSelectionOption(c.option, c.value, s, hint), SelectionRead::Read);
    EXPECT_EQ(selects(s, md, view(little), kStart), c.little);
    EXPECT_EQ(selects(s, md, view(big), kStart), c.big);
    EXPECT_EQ(selects(s, md, view(plain), kStart), c.plain);
  }
}

TEST(Selection, DescriptorCriteriaAndTheirCombination) {
  Mqmd md = defaultDescriptor();
  mdSetChars(md, mdField("PutApplName"), "ORDERAPP                    ");
  mdSetInt(md, mdField("BackoutCount"), 3);
  struct Case {
    std::vector<std::pair<const char*, const char*>> options;
    bool selected;
  };
  // All combined criteria must hold: BackoutCount 3 fails backout-min 4 even when appl matches,
  // contains x fails on "the body", and backout-min 0 is always met.
  const Case cases[] = {
      {{{"appl", "ORDERAPP"}}, true},
      {{{"appl", "ORDERAPP  "}}, true},
      {{{"appl", "ORDER"}}, false},
      {{{"backout-min", "3"}}, true},
      {{{"backout-min", "4"}}, false},
      {{{"appl", "ORDERAPP"}, {"backout-min", "4"}}, false},
      {{{"appl", "ORDERAPP"}, {"contains", "x"}}, false},
      {{{"appl", "ORDERAPP"}, {"backout-min", "0"}, {"contains", "body"}}, true},
  };
  for (const Case& c : cases) {
    Selection s;
    std::string hint;
    for (const auto& [name, value] : c.options)
      ASSERT_EQ(readSelectionOption(name, value, s, hint), SelectionRead::Read);
    EXPECT_EQ(selects(s, md, view("the body"), kStart), c.selected) << c.options.back().first;
  }
}

TEST(Selection, ValuesThatCannotBeRead) {
  // Each value breaks a different rule: an unknown unit, an empty value, odd or non-hex digits, an
  // unknown or part-numeric reason, a name over 28 characters, a negative or non-numeric count.
  const std::pair<const char*, const char*> cases[] = {
      {"older-than", "2w"},  {"newer-than", ""},     {"contains", ""},
      {"contains-hex", "0"}, {"contains-hex", "zz"}, {"reason", "MQRC_NOPE"},
      {"reason", "20x"},     {"dest", ""},           {"appl", "an application name far too long"},
      {"backout-min", "-1"}, {"backout-min", "x"},
  };
  for (const auto& [name, value] : cases) {
    Selection s;
    std::string hint;
    EXPECT_EQ(readSelectionOption(name, value, s, hint), SelectionRead::Invalid) << name << "=" << value;
    EXPECT_FALSE(hint.empty());
    // A refused value must leave the Selection empty, so a bad option never narrows the run.
    EXPECT_FALSE(s.any());
  }
  Selection s;
  std::string hint;
  EXPECT_EQ(readSelectionOption("body", "", s, hint), SelectionRead::NotSelection);
  EXPECT_EQ(readReasonCode("MQFB_EXPIRATION"), 258);
  EXPECT_EQ(readReasonCode("MQRC_Q_FULL"), 2053);
}

TEST(Selection, ExitCodesInTheirOrder) {
  // Each call changes one input to show the order: the run's code, then a left message, then
  // nothing handled while selecting.
  EXPECT_EQ(selectionExitCode(37, true, true, 0), 37);
  EXPECT_EQ(selectionExitCode(0, true, true, 0), 2);
  EXPECT_EQ(selectionExitCode(0, false, true, 0), 3);
  EXPECT_EQ(selectionExitCode(0, false, true, 1), 0);
  EXPECT_EQ(selectionExitCode(0, false, false, 0), 0);
}

// --forward's message: the dead-letter header off, and what stood behind it
// given back to the descriptor.
TEST(Forward, TheDlhComesOffAndItsFieldsGoBack) {
  // MsgId and PutApplName are set to show that fields an MQDLH does not carry come through
  // forwarding unchanged.
  Mqmd md = defaultDescriptor();
  mdSetChars(md, md::Format, "MQDEAD  ");
  mdSetChars(md, md::MsgId, "ORIGINAL");
  mdSetChars(md, mdField("PutApplName"), "ORDERAPP");
  const std::string body = "<order/>";

  // A big-endian MQDLH, so Encoding 273 and CodedCharSetId 819 only come back right when read in
  // that header's order.
  std::optional<ForwardedMessage> plain =
      forwardedMessage(md, view(dlh(2053, "ORDERS.IN", "QM1", "MQSTR", 273, 819, true) + body));
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->body.begin(), plain->body.end()), body);
  EXPECT_EQ(plain->queue, "ORDERS.IN");
  EXPECT_EQ(plain->queueManager, "QM1");
  EXPECT_EQ(mdBytes(plain->md, md::Format).chars(), "MQSTR   ");
  EXPECT_EQ(mdInt(plain->md, md::Encoding), 273);
  EXPECT_EQ(mdInt(plain->md, md::CodedCharSetId), 819);
  EXPECT_EQ(mdBytes(plain->md, md::MsgId).text(), "ORIGINAL");
  EXPECT_EQ(mdBytes(plain->md, mdField("PutApplName")).text(), "ORDERAPP");

  // An MQMDE behind it: the version-2 fields come back from it.
  std::string groupId = padded("GROUP", 24);
  // Fields in MQMDE order, StrucId through OriginalLength: 4+4+4+4+4+8+4+24+4+4+4+4 bytes, which
  // is the 72 given as its length.
  const std::string mde = "MDE " + le32(2) + le32(72) + le32(546) + le32(1208) + padded("MQSTR", 8) + le32(0) +
                          groupId + le32(3) + le32(0) + le32(8) + le32(-1);
  std::optional<ForwardedMessage> grouped =
      forwardedMessage(md, view(dlh(2053, "ORDERS.IN", "QM1", "MQHMDE", 546, 1208) + mde + body));
  ASSERT_TRUE(grouped);
  EXPECT_EQ(std::string(grouped->body.begin(), grouped->body.end()), body);
  EXPECT_EQ(mdBytes(grouped->md, md::Format).chars(), "MQSTR   ");
  EXPECT_EQ(mdBytes(grouped->md, mdField("GroupId")).chars(), groupId);
  EXPECT_EQ(mdInt(grouped->md, md::MsgSeqNumber), 3);
  EXPECT_EQ(mdInt(grouped->md, mdField("MsgFlags")), 8);

  // An MQXQH behind it: its descriptor, and its remote queue as the destination.
  Mqmd inner = defaultDescriptor();
  mdSetChars(inner, md::Format, "MQSTR   ");
  mdSetInt(inner, md::CodedCharSetId, 500);
  mdSetChars(inner, md::MsgId, "INNER");
  // The MsgDesc is the version-1 descriptor's 324 bytes, and RemoteQName replaces the MQDLH's own
  // destination.
  const std::string xqh =
      "XQH " + le32(1) + padded("REMOTE.Q", 48) + padded("QM2", 48) + std::string(mdView(inner).chars().substr(0, 324));
  std::optional<ForwardedMessage> routed =
      forwardedMessage(md, view(dlh(2087, "XMITQ", "QM1", "MQXMIT", 546, 1208) + xqh + body));
  ASSERT_TRUE(routed);
  EXPECT_EQ(std::string(routed->body.begin(), routed->body.end()), body);
  EXPECT_EQ(routed->queue, "REMOTE.Q");
  EXPECT_EQ(routed->queueManager, "QM2");
  EXPECT_EQ(mdInt(routed->md, md::CodedCharSetId), 500);
  EXPECT_EQ(mdBytes(routed->md, md::MsgId).text(), "INNER");
  // Version is set to 2 even though a version-1 MsgDesc was copied over the front of the
  // descriptor.
  EXPECT_EQ(mdInt(routed->md, md::Version), 2);

  // No dead letter, or one cut short.
  EXPECT_FALSE(forwardedMessage(md, view(body)));
  // A header cut to 100 bytes is not whole, so no message comes back rather than a partial one.
  EXPECT_FALSE(forwardedMessage(md, view(dlh(2053, "Q", "QM1", "MQSTR", 546, 1208).substr(0, 100))));
}

}  // namespace
}  // namespace cap
