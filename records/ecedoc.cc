// Not built yet: prints nothing.
#include "records/ecedoc.h"

namespace cap {

void formatECEDOC(const Report&, ByteView) {}
void summarizeECEDOC(const Report&, ByteView) {}

}  // namespace cap
