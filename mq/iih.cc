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
#include <cstdint>

#include "base/field_printer.h"
#include "mq/iih.h"
#include "mq/mq_headers.h"
#include "base/record_layout.h"

namespace cap {
namespace {

constexpr FieldRow kIihRows[] = {
    // name             offset width show           suffix
    {"StructId",            0,  4, Show::Text,     " Structure identifier"},
    {"Version",             4,  4, Show::Dec32,    " Structure version number"},
    {"StrucLength",         8,  4, Show::Dec32,    " Length of MQIIH structure and associated option data "},
    {"Encoding",           12,  4, Show::Hex32w4,  " Reserved "},
    {"CodedCharSetId",     16,  4, Show::Hex32w8,  " Reserved "},
    {"Format",             20,  8, Show::Text,     " MQ format name "},
    {"Flags",              28,  4, Show::Hex32w4,  " Reserved "},
    {"LTermOverride",      32,  8, Show::Text,     " Logical terminal override "},
    {"MFSMapName",         40,  8, Show::Text,     " Message format services map name "},
    {"ReplyToFormat",      48,  8, Show::Text,     " MQ format name of reply message "},
    {"Authenticator",      56,  8, Show::Secret,   " RACF password or passticket "},
    {"TranInstanceId",     64, 16, Show::Text,     " Transaction instance identifier "},
    {"",                   64, 16, Show::HexBytes, ""},
    {"TranState",          80,  1, Show::Hex8,     " Transaction state "},
    {"CommitMode",         81,  1, Show::Hex8,     " Commit mode "},
    {"SecurityScope",      82,  1, Show::Hex8,     " Security scope "},
    {"Reserved",           83,  1, Show::Hex8,     " Reserved "},
};
static_assert(tilesExactly(kIihRows, kIihLength));
constexpr RecordLayout kIih{kIihRows, kIihLength};

}  // namespace

void printIIH(const Report& r, ByteView header) {
  if (!r.detailed) return;
  printHeading(r, "mqiih", " Control record for the interface to the MQI subsys");
  printRecord(r, kIih, header);
}

}  // namespace cap
