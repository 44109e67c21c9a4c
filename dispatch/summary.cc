// Not built yet: prints nothing.
#include "dispatch/summary.h"

namespace cap {

void summarizeMessage(const Report&, const Mqmd&, MutableBytes) {}

}  // namespace cap
