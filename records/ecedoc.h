// ECEDOC commerce documents.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

void formatECEDOC(const Report& r, ByteView body);

}  // namespace cap
