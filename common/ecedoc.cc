// Not built yet: prints nothing.
#include "common/formatters.h"

namespace cap {

void formatECEDOC(const Report&, ByteView) {}

}  // namespace cap
