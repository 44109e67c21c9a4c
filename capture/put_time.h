// A descriptor's put time as one number, for comparing and spacing
// messages by when they were put.
#pragma once

#include <cstdint>
#include <optional>

#include "mq/mqmd.h"

namespace cap {

// PutDate and PutTime in hundredths of a second since 1970 (UTC); none
// unless both are all digits and name a time that exists.
std::optional<std::int64_t> putTimeHundredths(const Mqmd& md);

}  // namespace cap
