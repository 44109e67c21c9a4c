/*
 * Tests the three wrapping headers end to end. envelopeAt must recognise each sample by its
 * StrucId. checkEnvelope must then give the expected length and byte order, or length 0.
 * printEnvelope and deadLetterReasonLine must print the same text for a header whether its
 * integers arrived little- or big-endian. Samples are written as hex text, by dlhHex or inline,
 * and the published-name lookups behind the dead-letter line are checked against known codes.
 */
#include "mq/envelope_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mq/reason_names.h"
#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::bytesFromHex;
using testing::CapturedReport;

// An MQDLH in either byte order: reason, destination, and the body's
// Encoding and PutApplType as integers that must read the same in both.
std::string dlhHex(const char* order, long reason) {
  // `o` prefixes every integer ("le32" or "be32"), so the two orders differ only in integer bytes,
  // while quoted texts and blank fills are the same bytes in both. The fields add up to
  // 4+4+4+48+48+4+4+8+4+28+8+8 = 172 bytes, exactly kDlhLength.
  std::string o(order);
  return "\"DLH \" " + o + ":1 " + o + ":" + std::to_string(reason) + " \"ORDERS.IN\" 20*39 \"QM1\" 20*45 " + o +
         ":273 " + o + ":1208 \"MQSTR   \" " + o + ":6 \"feeder\" 20*22 \"20261215\" \"08150000\"";
}

// Byte order, length and the cases whose length cannot be right.
TEST(EnvelopeHeaders, CheckTable) {
  struct Case {
    const char* what;
    std::string hex;
    std::size_t length;  // 0: the peel stops
    // Compared only when the expected length is nonzero, so refused cases leave it at its default.
    ByteOrder order = ByteOrder::Little;
  };
  // 4 + 320 = 324 bytes, a whole version-1 MQMD, so with the 4+4+96 bytes before it an MQXQH
  // sample comes to 428.
  const std::string md1 = "\"MD  \" 00*320";  // a version-1 MsgDesc; its Version word is not read
  // Bytes past the header are allowed: the first case adds a four-byte body and still expects 172,
  // not 176. Version 2 in an MQDLH fails in both orders, since 02 00 00 00 read big-endian is not
  // 1 either. For an MQMDE the StrucLength decides the length (80 here), while 71, 200 or -72 give
  // 0.
  const Case cases[] = {
      {"an MQDLH in this machine's order", dlhHex("le32", 2085) + " \"<a/>\"", 172},
      {"an MQDLH from a big-endian machine", dlhHex("be32", 2085), 172, ByteOrder::Big},
      {"an MQDLH cut one byte short", "\"DLH \" le32:1 le32:2085 20*159", 0},
      {"an MQDLH of version 2", "\"DLH \" le32:2 00*164", 0},
      {"an MQXQH with its MsgDesc", "\"XQH \" le32:1 20*96 " + md1, 428},
      // clang-format off
      {"an MQXQH that ends inside its MsgDesc", "\"XQH \" le32:1 20*96 \"MD  \" 00*100", 0},
      {"an MQMDE of 72 bytes", "\"MDE \" le32:2 le32:72 00*60", 72},
      {"an MQMDE whose StrucLength says 80, with the bytes there", "\"MDE \" be32:2 be32:80 00*68", 80, ByteOrder::Big},
      {"an MQMDE whose StrucLength is shorter than its fields", "\"MDE \" le32:2 le32:71 00*60", 0},
      {"an MQMDE whose StrucLength runs past the message", "\"MDE \" le32:2 le32:200 00*60", 0},
      {"an MQMDE whose StrucLength is negative", "\"MDE \" le32:2 le32:-72 00*60", 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes = bytesFromHex(c.hex);
    const EnvelopeKind* kind = envelopeAt(ByteView(bytes.data(), bytes.size()));
    // Every sample carries a known StrucId, so recognition must succeed even where the length
    // check then refuses the header.
    ASSERT_NE(kind, nullptr);
    const HeaderShape shape = checkEnvelope(ByteView(bytes.data(), bytes.size()), *kind);
    EXPECT_EQ(shape.length, c.length);
    // A refused header's order carries no meaning, so it is not compared.
    if (c.length != 0) {
      EXPECT_EQ(shape.order, c.order);
    }
  }
}

// The -d dump and the dead-letter line of a header in `order`.
std::string printed(const std::vector<std::uint8_t>& bytes, ByteOrder order) {
  CapturedReport c;
  const ByteView v(bytes.data(), bytes.size());
  const EnvelopeKind* kind = envelopeAt(v);
  EXPECT_NE(kind, nullptr);
  // The EXPECT above records the failure; returning empty avoids dereferencing null.
  if (!kind) return "";
  printEnvelope(c.report, *kind, v, order);
  // Only an MQDLH has a reason and destination to report, so only it gets the line.
  if (v.startsWith("DLH ")) c.report.write(deadLetterReasonLine(v, order));
  return c.out.text;
}

TEST(EnvelopeHeaders, ABigEndianHeaderReadsAsTheSameHeaderInThisMachinesOrder) {
  std::vector<std::uint8_t> le = bytesFromHex(dlhHex("le32", 2053));
  std::vector<std::uint8_t> be = bytesFromHex(dlhHex("be32", 2053));
  // Guards against the two samples being the same bytes, which would make the comparison below
  // prove nothing.
  ASSERT_NE(le, be);
  EXPECT_EQ(printed(be, ByteOrder::Big), printed(le, ByteOrder::Little));
  // Reason 2053 shows in decimal only if it was read in the right order.
  EXPECT_NE(printed(le, ByteOrder::Little).find("  Reason           2053\n"), std::string::npos);
}

TEST(EnvelopeHeaders, ABigEndianTransmissionHeaderReadsItsMsgDescInThatOrderToo) {
  const std::string xqh = " \"ORDERS.IN\" 20*39 \"QM2\" 20*45 \"MD  \" ";
  const std::string md =
      ":1 {o}:0 {o}:8 {o}:6000 {o}:0 {o}:273 {o}:1208 \"MQSTR   \" {o}:5 {o}:1 \"ORDER-14\" 00*16 00*24 {o}:0 "
      "20*96 \"shop\" 20*8 00*32 20*32 {o}:65536 \"shop\" 20*24 \"20261215\" \"12594000\" 20*4";
  auto make = [&](const std::string& o) {
    // Prepending "{o}" turns md's leading ":1" into the MsgDesc Version word; the loop then
    // replaces each three-character "{o}" with the order token.
    std::string m = "{o}" + md;
    for (std::size_t at; (at = m.find("{o}")) != std::string::npos;) m.replace(at, 3, o);
    return bytesFromHex("\"XQH \" " + o + ":1" + xqh + m);
  };
  std::vector<std::uint8_t> le = make("le32");
  std::vector<std::uint8_t> be = make("be32");
  // The 4+4+96 bytes before the MsgDesc plus its 324 must total 428, or the hex text is off.
  ASSERT_EQ(le.size(), kXqhLength);
  const HeaderShape shape = checkEnvelope(ByteView(be.data(), be.size()), *envelopeAt(ByteView(be.data(), be.size())));
  EXPECT_EQ(shape.length, kXqhLength);
  EXPECT_EQ(shape.order, ByteOrder::Big);
  // Equal dumps mean the MsgDesc integers were read in `order` too, not only the MQXQH's own; its
  // PutApplType must come out as USER in both.
  EXPECT_EQ(printed(be, ByteOrder::Big), printed(le, ByteOrder::Little));
  EXPECT_NE(printed(le, ByteOrder::Little).find("MsgDesc  type(USER)\n"), std::string::npos);
}

TEST(EnvelopeHeaders, TheDeadLetterLine) {
  struct Case {
    std::string hex;
    const char* line;
  };
  // In the last case the destination queue ends at the zero byte, dropping "x" but keeping its
  // inner blank. The all-blank queue manager name prints as nothing, leaving only the space before
  // the newline. 4+4+4+48+48 bytes plus 00*64 make the 172.
  const Case cases[] = {
      {dlhHex("le32", 2085),
       "Dead-letter reason 2085 MQRC_UNKNOWN_OBJECT_NAME: destination queue ORDERS.IN at queue manager QM1\n"},
      {dlhHex("le32", 258),
       "Dead-letter reason 258 MQFB_EXPIRATION: destination queue ORDERS.IN at queue manager QM1\n"},
      {dlhHex("le32", -5), "Dead-letter reason -5 (no name): destination queue ORDERS.IN at queue manager QM1\n"},
      // Names end at a zero byte or at trailing blanks; blanks inside stay.
      {"\"DLH \" le32:1 le32:2053 \"MY QUEUE\" 00 \"x\" 20*38 20*48 00*64",
       "Dead-letter reason 2053 MQRC_Q_FULL: destination queue MY QUEUE at queue manager \n"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = bytesFromHex(c.hex);
    EXPECT_EQ(deadLetterReasonLine(ByteView(bytes.data(), bytes.size()), ByteOrder::Little), c.line);
  }
}

TEST(ReasonNames, PublishedNamesOfBothKinds) {
  struct Case {
    std::int32_t code;
    const char* reason;    // reasonCodeName
    const char* feedback;  // feedbackCodeName
    const char* either;    // reasonOrFeedbackName
  };
  const Case cases[] = {
      {0, "MQRC_NONE", "MQFB_NONE", "MQRC_NONE"},
      {2002, "MQRC_ALREADY_CONNECTED", nullptr, "MQRC_ALREADY_CONNECTED"},
      {2053, "MQRC_Q_FULL", nullptr, "MQRC_Q_FULL"},
      {2059, "MQRC_Q_MGR_NOT_AVAILABLE", nullptr, "MQRC_Q_MGR_NOT_AVAILABLE"},
      {2085, "MQRC_UNKNOWN_OBJECT_NAME", nullptr, "MQRC_UNKNOWN_OBJECT_NAME"},
      {2540, "MQRC_UNKNOWN_CHANNEL_NAME", nullptr, "MQRC_UNKNOWN_CHANNEL_NAME"},
      {258, nullptr, "MQFB_EXPIRATION", "MQFB_EXPIRATION"},
      {265, nullptr, "MQFB_APPL_CANNOT_BE_STARTED", "MQFB_APPL_CANNOT_BE_STARTED"},
      {65536, nullptr, "MQFB_APPL_FIRST", "MQFB_APPL_FIRST"},
      // clang-format off
      {350, nullptr, nullptr, "(no name)"},  // inside the IMS range, not a bound
      {2015, nullptr, nullptr, "(no name)"},  // a gap in the reason codes
      {-1, nullptr, nullptr, "(no name)"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const char* r = reasonCodeName(c.code);
    const char* f = feedbackCodeName(c.code);
    // The lookups give null for an unnamed code; mapping null to "" avoids building a std::string
    // from a null pointer.
    EXPECT_EQ(r ? std::string(r) : "", c.reason ? std::string(c.reason) : "");
    EXPECT_EQ(f ? std::string(f) : "", c.feedback ? std::string(c.feedback) : "");
    // Code 0 has both names and reasonOrFeedbackName gives the reason one. 65536 has only a
    // feedback name, and codes with neither get "(no name)".
    EXPECT_STREQ(reasonOrFeedbackName(c.code), c.either);
  }
}

}  // namespace
}  // namespace cap
