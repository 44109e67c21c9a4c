// Not built yet: prints nothing.
#include "records/ecedoc.h"

namespace cap {

void formatECEDOC(const Report&, ByteView) {}

}  // namespace cap
