// The summary entry of an SAP IDoc (capview -s): the IDoc number and type
// from the control record, then short tagged items ("PO(4500017343) ") from
// the data records whose segments it knows.
//
// Framing (offsets from the start of each part):
//
//   MQSAPH (optional)  "SAPH"; the IDoc begins StrucLength bytes in (the
//                      32-bit word at offset 8, little-endian as it lies)
//   control record     "EDI_DC40": number at 13 (16), type at 39 (8), 524 bytes
//                      "EDI_DC":   number at 13 (16), type at 423 (8), 464 bytes
//   data records       one after another to the end of the body; each is a
//                      prefix (segment name first) and 1000 bytes of
//                      segment data
//
//   control record   prefix without MQSAPH   prefix with MQSAPH
//   "EDI_DC40"       30                      63
//   "EDI_DC"         10                      55
//   neither          10                      10
//
// The segments that contribute items and their fields are the table in
// idoc_summary.cc.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// Writes the items of one summary entry for an IDoc body (beginning with
// "SAPH" or "EDI_DC"), without a final line break. Every item ends with a
// space, except E2MBXYI's last one.
void summarizeIDOC(const Report& r, ByteView body);

}  // namespace cap
