// Not built yet: prints nothing.
#include "common/formatters.h"

namespace cap {

void printTESTABR(const Report&, ByteView) {}

}  // namespace cap
