/*
 * Tests writeHexDump by collecting its output and comparing whole dumps: a table of short inputs
 * placed at each line and group boundary, one dump of all 256 byte values, and a body of just over
 * one mebibyte whose lines are checked where the output is split into separately written pieces.
 */
#include "base/hex_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cap {
namespace {

// Collects the dump in a StringSink and returns its text, so each case compares one whole string.
std::string dumpOf(const std::string& bytes) {
  StringSink out;
  writeHexDump(out, ByteView::of(bytes));
  return out.text;
}

TEST(HexDump, LinesOfTheCanonicalLayout) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string dump;
  };
  // Each case tests one boundary: the gap between groups appears only when a ninth byte exists, a
  // short line pads each missing byte with three blanks so that "|" keeps its column, and the last
  // line holds the offset just past the final byte.
  const Case cases[] = {
      {"empty: only the offset line", "", "00000000\n"},
      {"one byte", "A",
       "00000000  41                                                |A|\n"
       "00000001\n"},
      {"eight bytes: the first group only", "abcdefgh",
       "00000000  61 62 63 64 65 66 67 68                           |abcdefgh|\n"
       "00000008\n"},
      {"nine bytes: the gap between the groups", std::string("abcdefgh\n", 9),
       "00000000  61 62 63 64 65 66 67 68  0a                       |abcdefgh.|\n"
       "00000009\n"},
      {"sixteen bytes: one whole line", "0123456789ABCDEF",
       "00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  |0123456789ABCDEF|\n"
       "00000010\n"},
      {"seventeen bytes: a second line of one byte", "0123456789ABCDEF~",
       "00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  |0123456789ABCDEF|\n"
       "00000010  7e                                                |~|\n"
       "00000011\n"},
      {"repeated lines are all written", std::string(48, '\0'),
       "00000000  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
       "00000010  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
       "00000020  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
       "00000030\n"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case's description to any failure, since the expected dumps alone do
    // not say which boundary broke.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dumpOf(c.bytes), c.dump);
  }
}

TEST(HexDump, EveryByteValue) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Bytes 0x20 through 0x7E show as themselves, the space included, while 0x7F and every byte from
  // 0x80 up show as "."; the escaped quote and backslash in the literal are single characters.
  const std::string expected =
      "00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |................|\n"
      "00000010  10 11 12 13 14 15 16 17  18 19 1a 1b 1c 1d 1e 1f  |................|\n"
      "00000020  20 21 22 23 24 25 26 27  28 29 2a 2b 2c 2d 2e 2f  | !\"#$%&'()*+,-./|\n"
      "00000030  30 31 32 33 34 35 36 37  38 39 3a 3b 3c 3d 3e 3f  |0123456789:;<=>?|\n"
      "00000040  40 41 42 43 44 45 46 47  48 49 4a 4b 4c 4d 4e 4f  |@ABCDEFGHIJKLMNO|\n"
      "00000050  50 51 52 53 54 55 56 57  58 59 5a 5b 5c 5d 5e 5f  |PQRSTUVWXYZ[\\]^_|\n"
      "00000060  60 61 62 63 64 65 66 67  68 69 6a 6b 6c 6d 6e 6f  |`abcdefghijklmno|\n"
      "00000070  70 71 72 73 74 75 76 77  78 79 7a 7b 7c 7d 7e 7f  |pqrstuvwxyz{|}~.|\n"
      "00000080  80 81 82 83 84 85 86 87  88 89 8a 8b 8c 8d 8e 8f  |................|\n"
      "00000090  90 91 92 93 94 95 96 97  98 99 9a 9b 9c 9d 9e 9f  |................|\n"
      "000000a0  a0 a1 a2 a3 a4 a5 a6 a7  a8 a9 aa ab ac ad ae af  |................|\n"
      "000000b0  b0 b1 b2 b3 b4 b5 b6 b7  b8 b9 ba bb bc bd be bf  |................|\n"
      "000000c0  c0 c1 c2 c3 c4 c5 c6 c7  c8 c9 ca cb cc cd ce cf  |................|\n"
      "000000d0  d0 d1 d2 d3 d4 d5 d6 d7  d8 d9 da db dc dd de df  |................|\n"
      "000000e0  e0 e1 e2 e3 e4 e5 e6 e7  e8 e9 ea eb ec ed ee ef  |................|\n"
      "000000f0  f0 f1 f2 f3 f4 f5 f6 f7  f8 f9 fa fb fc fd fe ff  |................|\n"
      "00000100\n";
  EXPECT_EQ(dumpOf(all), expected);
}

// A long dump is written in pieces: the lines on either side of a piece's
// end, and the offsets far into the body, are what they would be in one.
TEST(HexDump, ALongBodyKeepsItsLinesAcrossWrites) {
  std::string body(1 << 20, 'x');
  body[0x10000] = '\x01';
  body.back() = 'y';
  body += 'z';  // 0x100001 bytes: a last line of one byte
  StringSink out;
  writeHexDump(out, ByteView::of(body));
  const std::string& text = out.text;
  const std::size_t lineLength = 79;  // 78 characters and the line end
  // 0x10000 whole lines, the line of one byte, the offset line.
  ASSERT_EQ(text.size(), 0x10000 * lineLength + 64 + 9);
  const std::string full = "78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  |xxxxxxxxxxxxxxxx|\n";
  EXPECT_EQ(text.substr(0xfff * lineLength, lineLength), "0000fff0  " + full);
  EXPECT_EQ(text.substr(0x1000 * lineLength, lineLength),
            "00010000  01 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  |.xxxxxxxxxxxxxxx|\n");
  EXPECT_EQ(text.substr(0xffff * lineLength, lineLength),
            "000ffff0  78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 79  |xxxxxxxxxxxxxxxy|\n");
  EXPECT_EQ(text.substr(0x10000 * lineLength),
            "00100000  7a                                                |z|\n"
            "00100001\n");
}

}  // namespace
}  // namespace cap
