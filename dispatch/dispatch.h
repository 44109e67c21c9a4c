// The detailed report of one message: the MQMD dump, the MQ headers peeled
// off the front (MQDLH, MQXQH and MQMDE, then MQRFH and MQIIH, each read in
// the byte order it was written in; dispatch/message_kinds.h),
// then the body handed to the formatter of its kind; behind it, when asked
// for, the body as text and as a hex dump.
#pragma once

#include <cstdint>

#include "base/byte_view.h"
#include "base/report.h"
#include "mq/mqmd.h"

namespace cap {

class DefinitionStore;

// What follows each detailed report (--body, --hex), in this order: the
// body behind its MQ headers as text, written as it stands and ended by a
// line end when it does not end in one; then the whole body (MQ headers
// included, the descriptor not) as a hex dump (base/hex_dump.h). Both show
// the bytes as they arrived, as the report leaves them.
struct BodyDisplay {
  bool text = false;  // --body
  bool hex = false;   // --hex
  // --convert: the body behind the MQ headers shown in its character set
  // (dispatch/display_charset.h), the one of `ccsid` when it is not 0; the
  // body text of --body too, the hex dump never.
  bool convert = false;
  std::int32_t ccsid = 0;
};

// Writes the detailed report of one message. `md` may be null (a message
// taken without its descriptor).
void printMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, ByteView body, BodyDisplay show = {});

}  // namespace cap
