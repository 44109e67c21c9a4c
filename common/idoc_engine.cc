// Not built yet: prints nothing.
#include "common/formatters.h"
#include "common/idoc_definitions.h"

namespace cap {

void parseMessage(const Report&, DefinitionStore&, ByteView) {}

}  // namespace cap
