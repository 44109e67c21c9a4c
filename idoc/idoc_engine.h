// The IDoc engine: prints an MQSAPH header in front (if any), the control
// record and the data records of a SAP IDoc, walked against the IDoc type's
// definition; the first failure ends the walk and is reported on standard
// error with its code and an excerpt.
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

class DefinitionStore;

void parseMessage(const Report& r, DefinitionStore& definitions, ByteView body);

}  // namespace cap
