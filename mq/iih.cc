// The MQIIH (IMS bridge header) dump, printed only in a detailed report.
//
// The 84-byte header, integers little-endian (the dispatcher has already put
// Version and StrucLength into this machine's order):
//
//   Offset Width Field
//    0      4    StructId        "IIH "
//    4      4    Version
//    8      4    StrucLength     header and option data
//   12      4    Encoding
//   16      4    CodedCharSetId
//   20      8    Format
//   28      4    Flags
//   32      8    LTermOverride
//   40      8    MFSMapName
//   48      8    ReplyToFormat
//   56      8    Authenticator   RACF password or passticket: never printed
//   64     16    TranInstanceId  printed as text, then as hexadecimal
//   80      1    TranState
//   81      1    CommitMode
//   82      1    SecurityScope
//   83      1    Reserved
#include "mq/iih.h"

#include <cstdint>

#include "base/field_printer.h"
#include "base/record_layout.h"
#include "mq/mq_headers.h"

namespace cap {
namespace {

constexpr RecordLayout kIih{kIihRows, kIihLength};

}  // namespace

void printIIH(const Report& r, ByteView header) {
  if (!r.detailed) return;
  printHeading(r, "mqiih", " Control record for the interface to the MQI subsys");
  printRecord(r, kIih, header);
}

}  // namespace cap
