// The summary report of one message (capview -s).
#pragma once

#include "base/byte_view.h"
#include "base/report.h"
#include "mq/mqmd.h"

namespace cap {

void summarizeMessage(const Report& r, const Mqmd& md, MutableBytes body);

}  // namespace cap
