// The MQSAPH block: fifteen labelled lines written with their own formats,
// not through the field line printers, and printed whatever the -d option.
#include "mq/saph.h"

#include <string>

namespace cap {
namespace {

// The header's title always names 108 bytes, whatever StrucLength says.
constexpr int kSaphTitleLength = 108;
constexpr std::size_t kDummyOffset = 108;

// A fixed-width text field: up to its width or its first zero byte.
std::string field(ByteView header, std::size_t off, std::size_t width) {
  return std::string(header.text(off, width));
}

long integer(ByteView header, std::size_t off) { return header.i32le(off); }

}  // namespace

void printSAPH(const Report& r, ByteView header) {
  r.printf("MQSAPH %d\n", kSaphTitleLength);
  r.printf("  Structure Id    = %-4.4s\n", field(header, 0, 4).c_str());
  r.printf("  Struct. version = %ld\n", integer(header, kSaphVersionOffset));
  r.printf("  Struct. length  = %ld\n", integer(header, kSaphLengthOffset));
  r.printf("  Data encoding   = %ld\n", integer(header, 12));
  r.printf("  Data CCSID      = %ld\n", integer(header, 16));
  r.printf("  Message format  = %-8.8s\n", field(header, 20, 8).c_str());
  r.printf("  Flags           = %ld\n", integer(header, 28));
  r.printf("  R/3 Client Id   = %-3.3s\n", field(header, 32, 3).c_str());
  // One character as it lies, a zero byte included.
  r.write("  R/3 language    = ");
  r.write(std::string(1, static_cast<char>(header.at(35))));
  r.write("\n");
  r.printf("  R/3 host name   = %-48.48s\n", field(header, 36, 48).c_str());
  r.printf("  R/3 user Id     = %-12.12s\n", field(header, 84, 12).c_str());
  // The password never shows, not even in part: one asterisk when it is set.
  std::uint8_t first = header.at(96);
  const char* mask = first != ' ' && first != 0 ? "*" : " ";
  r.printf("  R/3 password    = %-8.1s\n", mask);
  r.printf("  R/3 systen no.  = %-2.2s\n", field(header, 104, 2).c_str());
  r.printf("  Dummy field     = %02x\n", header.at(kDummyOffset));
  r.out().flush();
}

}  // namespace cap
