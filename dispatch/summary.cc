// The summary dispatcher. It looks at two places: the body's start (the
// MQIIH, the CICS bridge header, XML) and the position behind the peeled
// headers (ECEDOC, IDocs, the unknown-type text).
#include "dispatch/summary.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "idoc/idoc_summary.h"
#include "mq/mq_headers.h"
#include "records/ecedoc.h"
#include "records/xml_order.h"

namespace cap {
namespace {

constexpr std::size_t kCihLength = 180;
constexpr std::size_t kUnknownPreview = 50;

void writeStamp(const Report& r, const LocalTime& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d %02d:%02d:%02d ", t.day, t.hour, t.minute, t.second);
  r.write(stamp);
}

void writeUnknownType(const Report& r, ByteView rest) {
  std::string text(rest.sub(0, kUnknownPreview).chars());
  for (char& c : text)
    if (c == '\0') c = ' ';
  r.write("Unknown Message Type:\n" + text + "\n");
}

// The items of the entry, chosen by the body's start and by what lies
// behind the peeled headers (`rest`).
void writeItems(const Report& r, ByteView body, ByteView rest) {
  if (rest.startsWith("<ECEDOC>")) {
    summarizeECEDOC(r, rest);
  } else if (body.startsWith("CIH ")) {
    // Only a body without headers begins with "CIH ", so `rest` is the body.
    if (rest.size() < kCihLength) return writeUnknownType(r, rest);
    r.write(std::string(rest.from(kCihLength).text()) + "\n");
  } else if (body.startsWith("<?")) {
    summarizeXMLOrder(r, rest);
  } else if (rest.startsWith("EDI_DC") || rest.startsWith("SAPH")) {
    summarizeIDOC(r, rest);
  } else {
    writeUnknownType(r, rest);
  }
}

}  // namespace

void summarizeMessage(const Report& r, const Mqmd&, MutableBytes body, Clock clock) {
  const LocalTime now = clock();
  MutableBytes rest = body;
  // A header whose length words cannot be right ends the peeling there:
  // the entry shows it as a body of no known kind.
  bool badHeader = false;
  if (rest.view().startsWith("RFH ")) {
    std::size_t len = repairRfh(rest);
    if (len == 0)
      badHeader = true;
    else
      rest = rest.sub(len);
  }
  if (!badHeader && body.view().startsWith("IIH ")) {
    std::size_t len = repairIih(rest);
    if (len == 0)
      badHeader = true;
    else
      rest = rest.sub(len);
  }
  writeStamp(r, now);
  if (badHeader)
    writeUnknownType(r, rest.view());
  else
    writeItems(r, body.view(), rest.view());
  r.write("\n\n");
}

}  // namespace cap
