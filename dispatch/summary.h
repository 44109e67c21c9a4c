// The summary report of one message (capview -s): a time stamp, the short
// items of the summariser that the body's first bytes choose, and an empty
// line.
//
// The MQ headers are peeled off as the detailed report peels them
// (dispatch/message_kinds.h), but nothing of them is printed except the
// reason of a dead letter, right behind the time stamp, and an MQIIH counts
// only at the body's start. The tests, first match wins:
//
//   "<ECEDOC>" behind the headers   summarizeECEDOC   (records/ecedoc.h)
//   "CIH " at the body's start      the text 180 bytes in, up to a zero byte
//   "<?" at the body's start        summarizeXMLOrder (records/xml_order.h)
//   "EDI_DC" or "SAPH" behind them  summarizeIDOC     (idoc/idoc_summary.h)
//   anything else                   "Unknown Message Type:" and at most 50
//                                   bytes of what lies behind the headers
//
// "The body's start" is what follows the MQDLH, MQXQH and MQMDE headers.
#pragma once

#include <cstdint>
#include <optional>

#include "base/byte_view.h"
#include "base/local_time.h"
#include "base/report.h"
#include "mq/mqmd.h"

namespace cap {

// Writes the entry of one message: the time that `clock` gives at the start
// as "DD HH:MM:SS ", the items, and "\n\n". The descriptor is not shown;
// with `convert` (--convert, dispatch/display_charset.h) its CodedCharSetId
// counts when no header names the body's character set, and a CCSID other
// than 0 in it is the one given.
void summarizeMessage(const Report& r, const Mqmd& md, ByteView body, Clock clock,
                      std::optional<std::int32_t> convert = std::nullopt);

}  // namespace cap
