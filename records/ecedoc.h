// ECEDOC commerce documents.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// The detailed report of a body that begins with "<ECEDOC>".
void formatECEDOC(const Report& r, ByteView body);

// The items of one summary entry for a body that begins with "<ECEDOC>".
void summarizeECEDOC(const Report& r, ByteView body);

}  // namespace cap
