// The IMS bridge header MQIIH, printed field by field.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// `header` is the MQIIH; `order` is the byte order checkIih found
// (mq/mq_headers.h).
void printIIH(const Report& r, ByteView header, ByteOrder order);

}  // namespace cap
