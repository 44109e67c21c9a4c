// Not built yet: prints nothing.
#include "common/formatters.h"

namespace cap {

void formatPOSLog(const Report&, ByteView) {}

}  // namespace cap
