// The summary report of one message (capview -s).
#pragma once

#include "common/byte_view.h"
#include "common/mqmd.h"
#include "common/report.h"

namespace cap {

void summarizeMessage(const Report& r, const Mqmd& md, MutableBytes body);

}  // namespace cap
