// The summary entry of an XML order document (capview -s): the document
// element's start tag, then tagged items (" PO(4500017343)") taken from the
// elements whose names it knows (the key table in xml_order.cc).
//
// The document is walked byte by byte with the state of the XML pretty
// printer (mq/rfh_xml.h): the nesting depth, whether the walk is inside a
// tag, and the remembered tag, the bytes after the most recent "<" up to
// and including its ">". An element's value is the text between the ">"
// that closed the last tag and the "<" that follows it.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// Writes the start tag and the items of one summary entry for an XML body,
// without a final line break. Every item begins with its space or newline.
void summarizeXMLOrder(const Report& r, ByteView body);

}  // namespace cap
