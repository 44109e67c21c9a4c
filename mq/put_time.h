// A descriptor's put time as one number, for comparing, spacing and
// showing messages by when they were put: selection by age, capload's
// pace, the JSON line and the statistics all read it here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "mq/mqmd.h"

namespace cap {

// A put time as hundredths of a second since 1970 (UTC), from a PutDate
// ("YYYYMMDD") and PutTime ("HHMMSSTH"); none unless both are all digits
// and name a date and time that exist.
std::optional<std::int64_t> putTimeHundredths(ByteView putDate, ByteView putTime);
// The same, of a descriptor's PutDate and PutTime.
std::optional<std::int64_t> putTimeHundredths(const Mqmd& md);
// The same time as "YYYY-MM-DDTHH:MM:SS.hhZ".
std::string isoPutTime(std::int64_t hundredths);

}  // namespace cap
