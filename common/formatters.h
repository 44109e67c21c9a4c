// The formatters that the detailed report dispatcher hands a body to, one
// per kind of message. Each gets the report and a view of the bytes it
// formats (from its record or header to the end of the message) and writes
// its lines; none returns anything that callers use.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/report.h"

namespace cap {

class DefinitionStore;

// Fixed lengths of the MQ headers that the dispatcher peels and the header
// formatters print.
inline constexpr std::uint32_t kRfhV1FixedLength = 32;  // MQRFH up to Flags
inline constexpr std::uint32_t kRfhV2FixedLength = 36;  // and NameValueCCSID
inline constexpr std::uint32_t kIihLength = 84;         // MQIIH

// MQ rules-and-formatting header (version 1 and 2) and its name/value data.
// `header` runs from the "RFH " to the end of the message.
void printRFH(const Report& r, ByteView header);
// XML, one tag a line, indented by nesting.
void printXML(const Report& r, ByteView text);
// IMS bridge header.
void printIIH(const Report& r, ByteView header);
// CICS bridge commarea "TESTABR ".
void printTESTABR(const Report& r, ByteView record);
// IMS inventory records behind an MQIIH.
void printConfirm(const Report& r, ByteView record);
void printUpdateDelivery(const Report& r, ByteView record);
// ECEDOC commerce documents.
void formatECEDOC(const Report& r, ByteView body);
// Point-of-sale transaction log.
void formatPOSLog(const Report& r, ByteView body);
// SAP IDocs (with or without an MQSAPH header in front).
void parseMessage(const Report& r, DefinitionStore& definitions, ByteView body);

}  // namespace cap
