// Not built yet: prints nothing.
#include "common/summary.h"

namespace cap {

void summarizeMessage(const Report&, const Mqmd&, MutableBytes) {}

}  // namespace cap
