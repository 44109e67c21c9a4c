// The CICS bridge commarea "TESTABR ", printed field by field.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

void printTESTABR(const Report& r, ByteView record);

}  // namespace cap
