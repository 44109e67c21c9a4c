// The MQ rules-and-formatting header (MQRFH versions 1 and 2) with its
// name/value data, and the XML pretty printer.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// `header` runs from the "RFH " to the end of the message; `order` is the
// byte order checkRfh found (mq/mq_headers.h).
void printRFH(const Report& r, ByteView header, ByteOrder order);
// XML, one tag a line, indented by nesting.
void printXML(const Report& r, ByteView text);

}  // namespace cap
