#include "dispatch/display_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "mq/envelope_headers.h"

namespace cap {
namespace {

std::string le32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}
std::string be32(std::int32_t v) {
  std::string s = le32(v);
  return std::string(s.rbegin(), s.rend());
}

// An MQDLH of 172 bytes whose Encoding and CodedCharSetId words are given
// as they stand in the message.
// Every integer of a header from a big-endian machine is big-endian, its
// Version too.
std::string dlh(const std::string& encoding, const std::string& ccsid, bool big = false) {
  std::string h = "DLH " + (big ? be32(1) : le32(1)) + std::string(100, ' ');
  h += encoding + ccsid;
  h.resize(172, ' ');
  return h;
}
// An MQRFH version 2 of 36 bytes.
std::string rfh2(const std::string& encoding, const std::string& ccsid, bool big = false) {
  auto i32 = [big](std::int32_t v) { return big ? be32(v) : le32(v); };
  return "RFH " + i32(2) + i32(36) + encoding + ccsid + "MQSTR   " + i32(0) + i32(1208);
}

TEST(DisplayCharset, TheStructureInFrontNamesTheBodysCharacterSet) {
  const DataCharset descriptor{1208, 546};
  struct Case {
    const char* what;
    std::string header;
    DataCharset behind;
  } cases[] = {
      {"a dead letter", dlh(le32(546), le32(500)), {500, 546}},
      {"a dead letter from a big-endian machine", dlh(be32(785), be32(500), true), {500, 785}},
      {"-2: as the structure in front", dlh(le32(546), le32(-2)), descriptor},
      {"0: as the structure in front", dlh(le32(546), le32(0)), descriptor},
      {"an MQRFH2", rfh2(le32(273), le32(1141)), {1141, 273}},
      {"an MQRFH2 from a big-endian machine", rfh2(be32(273), be32(37), true), {37, 273}},
  };
  for (const Case& k : cases) {
    // The header as the peel finds it in front of a body.
    const std::string message = k.header + "<order/>";
    DataCharset got;
    int seen = 0;
    peelHeaders(ByteView::of(message), ReportMode::Detailed, [&](const PeeledHeader& h) {
      got = charsetBehind(h, descriptor);
      ++seen;
    });
    ASSERT_EQ(seen, 1) << k.what;
    EXPECT_EQ(got.ccsid, k.behind.ccsid) << k.what;
    EXPECT_EQ(got.encoding, k.behind.encoding) << k.what;
  }
}

TEST(DisplayCharset, TheLineWriterTurnsEachByteIntoUtf8) {
  StringSink out, console, error;
  Report r(out, console, error);
  // "Köln" and a line feed in EBCDIC 273, behind no header.
  std::string body = "\xD2\x6A\x93\x95\x15";
  MutableBytes bytes(reinterpret_cast<std::uint8_t*>(body.data()), body.size());
  PeeledBody peeled{bytes.view(), bytes.view()};
  ShownBody b(r, peeled);
  b.convert({273, 546});
  ASSERT_TRUE(b.converted());
  EXPECT_EQ(b.rest.size(), body.size());   // every byte in its place
  EXPECT_EQ(b.rest.chars(), "K\xF6ln\n");  // as ISO 8859-1
  b.report().write(b.rest.chars());
  b.report().console().write("console\n");
  EXPECT_EQ(out.text, "K\xC3\xB6ln\n");
  EXPECT_EQ(console.text, "console\n");  // only the report stream is converted

  // A character set that is not known leaves the body as it stands.
  ShownBody unknown(r, peeled);
  unknown.convert({4242, 546});
  EXPECT_FALSE(unknown.converted());
  EXPECT_EQ(unknown.rest.chars(), body);
}

}  // namespace
}  // namespace cap
