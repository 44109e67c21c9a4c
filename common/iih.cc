// Not built yet: prints nothing.
#include "common/formatters.h"

namespace cap {

void printIIH(const Report&, ByteView) {}

}  // namespace cap
