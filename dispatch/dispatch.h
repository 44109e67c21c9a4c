// The detailed report of one message: the MQMD dump, the MQ headers peeled
// off the front (MQDLH, MQXQH and MQMDE, then MQRFH and MQIIH, their
// integers put into this machine's byte order first; dispatch/message_kinds.h),
// then the body handed to the formatter of its kind.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"
#include "mq/mqmd.h"

namespace cap {

class DefinitionStore;

// Writes the detailed report of one message. `md` may be null (a message
// taken without its descriptor). The header length words in `body` are
// repaired in place.
void printMessage(const Report& r, DefinitionStore& definitions, const Mqmd* md, MutableBytes body);

}  // namespace cap
