// The detailed report dispatcher.
//
// MQRFH (offsets from the header's start, integers little-endian unless
// repaired):
//   0  4  StrucId "RFH "
//   4  4  Version          2 selects the name/value item walk
//   8  4  StrucLength      length of header and name/value data
//   12 4  Encoding         bit 28 set: written on a big-endian machine
//   36 4  NameValueLength  of each version-2 item, item data behind it
// MQIIH:
//   0  4  StrucId "IIH "
//   4  4  Version          anything but 2: written on a big-endian machine
//   8  4  StrucLength
#include "dispatch/dispatch.h"

#include <string>

#include "base/field_printer.h"
#include "idoc/idoc_engine.h"
#include "mq/iih.h"
#include "mq/mq_headers.h"
#include "mq/rfh_xml.h"
#include "mq/testabr.h"
#include "records/ecedoc.h"
#include "records/pos_log.h"
#include "records/ims_records.h"
#include "mq/mqmd_dump.h"

namespace cap {
namespace {

constexpr std::uint32_t kBigEndianEncodingBit = 0x10000000;
constexpr std::size_t kCihLength = 180;
constexpr std::size_t kUnknownPreview = 50;

// Puts the version-2 name/value item lengths into this machine's order.
// Stops at an item whose length word or data would leave the header.
void repairRfhItems(MutableBytes header, std::size_t strucLength) {
  std::size_t pos = kRfhV2FixedLength;
  while (pos < strucLength) {
    if (strucLength - pos < 4) return;  // a length word cut by the header's end
    header.reverse32(pos);
    std::int32_t len = header.view().i32le(pos);
    if (len < 0 || static_cast<std::size_t>(len) > strucLength - pos - 4) return;
    pos += 4 + static_cast<std::size_t>(len);
  }
}

// Peels an MQRFH off the front of `rest`. Returns its length, or 0 when its
// length words cannot be right.
std::size_t peelRfh(const Report& r, MutableBytes rest) {
  ByteView v = rest.view();
  if (v.size() < kRfhV1FixedLength) return 0;  // too short for the fixed part
  bool bigEndian = (v.u32le(12) & kBigEndianEncodingBit) != 0;
  std::int32_t version = bigEndian ? v.i32be(4) : v.i32le(4);
  std::int32_t strucLength = bigEndian ? v.i32be(8) : v.i32le(8);
  std::size_t fixed = version == 2 ? kRfhV2FixedLength : kRfhV1FixedLength;
  // A length shorter than the fixed part or longer than the message: the
  // header is left as it is.
  if (strucLength < 0 || static_cast<std::size_t>(strucLength) < fixed ||
      static_cast<std::size_t>(strucLength) > v.size())
    return 0;
  std::size_t len = static_cast<std::size_t>(strucLength);
  if (bigEndian) {
    rest.reverse32(4);
    rest.reverse32(8);
    if (version == 2) repairRfhItems(rest, len);
  }
  printRFH(r, v);
  return len;
}

// Peels an MQIIH off the front of `rest`. Returns its length, or 0 when its
// length words cannot be right.
std::size_t peelIih(const Report& r, MutableBytes rest) {
  ByteView v = rest.view();
  if (v.size() < kIihLength) return 0;  // too short for the header
  auto plausible = [&](std::int32_t len) {
    return len >= 0 && static_cast<std::size_t>(len) >= kIihLength && static_cast<std::size_t>(len) <= v.size();
  };
  // A Version that does not read 2 marks a header from a machine of the
  // other byte order. A version-1 header written in this machine's order
  // reads the same way; its StrucLength then only makes sense unreversed,
  // and it is taken as it lies.
  bool reversed = v.i32le(4) != 2 && (plausible(v.i32be(8)) || !plausible(v.i32le(8)));
  std::int32_t strucLength = reversed ? v.i32be(8) : v.i32le(8);
  if (!plausible(strucLength)) return 0;
  if (reversed) {
    rest.reverse32(4);
    rest.reverse32(8);
  }
  std::size_t len = static_cast<std::size_t>(strucLength);
  printIIH(r, v.sub(0, len));
  return len;
}

}  // namespace

void printUnknownType(const Report& r, ByteView rest) {
  std::string text(rest.sub(0, kUnknownPreview).chars());
  for (char& c : text)
    if (c == '\0') c = ' ';
  r.write("Unknown Message Type:  '" + text + "'\n");
}

void printMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, MutableBytes body) {
  printMQMD(r, md, body.view());
  MutableBytes rest = body;
  if (rest.view().startsWith("RFH ")) {
    std::size_t len = peelRfh(r, rest);
    if (len == 0) return printUnknownType(r, rest.view());
    rest = rest.sub(len);
  }
  if (rest.view().startsWith("IIH ")) {
    std::size_t len = peelIih(r, rest);
    if (len == 0) return printUnknownType(r, rest.view());
    ByteView record = rest.view().from(len);
    // Behind an MQIIH there is always an inventory record.
    if (record.size() <= ims::kConfirmLength)
      printConfirm(r, record);
    else
      printUpdateDelivery(r, record);
    return;
  }
  ByteView v = rest.view();
  if (v.startsWith("<ECEDOC>")) {
    formatECEDOC(r, v);
  } else if (v.startsWith("CIH ")) {
    // The text behind a 180-byte CICS bridge header.
    if (v.size() < kCihLength) return printUnknownType(r, v);
    r.write(std::string(v.from(kCihLength).text()) + "\n\n");
  } else if (v.startsWith("<")) {
    printLine(r, "XML Message");
    printXML(r, v);
  } else if (v.startsWith("EDI_DC") || v.startsWith("SAPH")) {
    parseMessage(r, definitions, v);
  } else if (v.at(0) == '"' && v.size() >= 3 && v.at(2) == ':') {
    formatPOSLog(r, v);
  } else if (v.startsWith("TESTABR ")) {
    printTESTABR(r, v);
  } else {
    printUnknownType(r, v);
  }
}

}  // namespace cap
