// The MQSAPH block: a title and one labelled line per row of the header's
// table, printed whatever the -d option.
#include "mq/saph.h"

#include "base/record_layout.h"

namespace cap {
namespace {

// The header's title always names 108 bytes, whatever StrucLength says.
constexpr int kSaphTitleLength = 108;

}  // namespace

void printSAPH(const Report& r, ByteView header) {
  r.printf("MQSAPH %d\n", kSaphTitleLength);
  printRecord(r, kSaph, header);
  r.out().flush();
}

}  // namespace cap
