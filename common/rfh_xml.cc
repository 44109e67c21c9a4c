// Not built yet: prints nothing.
#include "common/formatters.h"

namespace cap {

void printRFH(const Report&, ByteView) {}
void printXML(const Report&, ByteView) {}

}  // namespace cap
