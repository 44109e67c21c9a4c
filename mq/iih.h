// The IMS bridge header MQIIH, printed field by field.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// `header` is the MQIIH, its Version and StrucLength already in this
// machine's byte order.
void printIIH(const Report& r, ByteView header);

}  // namespace cap
