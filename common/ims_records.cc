// Not built yet: prints nothing.
#include "common/formatters.h"

namespace cap {

void printConfirm(const Report&, ByteView) {}
void printUpdateDelivery(const Report&, ByteView) {}

}  // namespace cap
