// The MQSAPH block: a title and one labelled line per row of the header's
// table, written with their own formats, not through the field line
// printers, and printed whatever the -d option.
#include "mq/saph.h"

#include <string>

namespace cap {
namespace {

// The header's title always names 108 bytes, whatever StrucLength says.
constexpr int kSaphTitleLength = 108;

void printSaphRow(const Report& r, const SaphRow& row, ByteView header) {
  const int width = static_cast<int>(row.width);
  r.write(row.label);
  switch (row.show) {
    case SaphShow::Text:
      // Up to the width or the first zero byte.
      r.printf("%-*s", width, std::string(header.text(row.offset, row.width)).c_str());
      break;
    case SaphShow::Int:
      r.printf("%ld", static_cast<long>(header.i32le(row.offset)));
      break;
    case SaphShow::Char:
      r.write(std::string(1, static_cast<char>(header.at(row.offset))));
      break;
    case SaphShow::Password: {
      // The password never shows, not even in part: one asterisk when it
      // is set.
      const std::uint8_t first = header.at(row.offset);
      r.printf("%-*s", width, first != ' ' && first != 0 ? "*" : " ");
      break;
    }
    case SaphShow::Hex8:
      r.printf("%02x", header.at(row.offset));
      break;
  }
  r.write("\n");
}

}  // namespace

void printSAPH(const Report& r, ByteView header) {
  r.printf("MQSAPH %d\n", kSaphTitleLength);
  for (const SaphRow& row : kSaphRows) printSaphRow(r, row, header);
  r.out().flush();
}

}  // namespace cap
