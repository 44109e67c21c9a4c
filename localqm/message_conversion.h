// Data conversion on MQGET (MQGMO_CONVERT), as MQ's conversion processing
// does it for the formats this queue manager converts:
//
//   - nothing is converted, MQCC_OK, when the message's CodedCharSetId and
//     Encoding already are the ones the caller's MQMD asks for, or when the
//     data or the buffer is empty;
//   - a message of Format MQFMT_STRING is converted from its CodedCharSetId
//     to the one asked for; MQCCSI_Q_MGR (0) means this queue manager's
//     CCSID, 1208 (UTF-8), on either side. EBCDIC new line becomes line
//     feed. The MQMD returned then carries the CCSID and Encoding of the
//     data returned;
//   - every other Format, the headers MQ builds in (MQDLH "MQDEAD  ",
//     MQXQH "MQXMIT  ", MQMDE "MQHMDE  ", MQRFH2 "MQHRF2  ") among them, is
//     returned unconverted with MQCC_WARNING and MQRC_FORMAT_ERROR (2110):
//     this queue manager has no conversion of a header and the data behind
//     it;
//   - a CCSID it does not know: 2111 (the message's) or 2115 (the one asked
//     for); bytes that do not convert: 2119; memory that cannot be had for
//     the converted copy: 2071, as a warning; each with the data
//     unconverted and the MQMD as the message has it;
//   - converted data longer than the buffer, where the unconverted data
//     fitted: returned unconverted with 2120 (a get has taken the message
//     all the same), or with MQGMO_ACCEPT_TRUNCATED_MSG the converted data
//     cut to the buffer with 2079.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "localqm/mq_structures.h"
#include "mq/mqmd.h"

namespace cap::localqm {

// This queue manager's CCSID: what MQCCSI_Q_MGR stands for.
inline constexpr MQLONG kQueueManagerCcsid = 1208;

struct GetConversion {
  mqi::CallResult result;           // MQCC_OK or the warning the get answers
  std::optional<std::string> data;  // the data to return, when converted
};

// What MQGMO_CONVERT makes of a message of descriptor `descriptor` and
// data `body`, for a caller whose MQMD `asked` names the CodedCharSetId and
// Encoding it wants and whose buffer holds `bufferLength` bytes. When it
// converts, the descriptor is changed to name the CCSID and Encoding of the
// data.
GetConversion convertOnGet(Mqmd& descriptor, ByteView body, const MQMD& asked, MQLONG bufferLength,
                           bool acceptTruncated);

}  // namespace cap::localqm
