// The detailed report dispatcher: the MQMD dump, the MQ headers peeled off
// the front (checked and repaired by mq/mq_headers.h), then the body handed
// to the formatter of its kind.
#include "dispatch/dispatch.h"

#include <string>

#include "base/field_printer.h"
#include "idoc/idoc_engine.h"
#include "mq/iih.h"
#include "mq/mq_headers.h"
#include "mq/mqmd_dump.h"
#include "mq/rfh_xml.h"
#include "mq/testabr.h"
#include "records/ecedoc.h"
#include "records/ims_records.h"
#include "records/pos_log.h"

namespace cap {
namespace {

constexpr std::size_t kCihLength = 180;
constexpr std::size_t kUnknownPreview = 50;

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
    std::size_t len = repairRfh(rest);
    if (len == 0) return printUnknownType(r, rest.view());
    printRFH(r, rest.view());
    rest = rest.sub(len);
  }
  if (rest.view().startsWith("IIH ")) {
    std::size_t len = repairIih(rest);
    if (len == 0) return printUnknownType(r, rest.view());
    printIIH(r, rest.view().sub(0, len));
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
