// The MQMD dump at the head of a detailed report (-d only).
#pragma once

#include "base/byte_view.h"
#include "base/report.h"
#include "mq/mqmd.h"

namespace cap {

// The name that the dump's header line gives a PutApplType value.
const char* putApplTypeName(std::int32_t type);

// Prints the descriptor block: a header line with the put-application type,
// the body size and a preview of the body, then one line per field. Prints
// nothing unless the report is detailed and a descriptor is given. `body` is
// the body as received, before any header was peeled.
void printMQMD(const Report& r, const Mqmd* md, ByteView body);

}  // namespace cap
