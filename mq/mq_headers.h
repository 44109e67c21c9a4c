// The MQ headers that may stand in front of a message body (MQRFH, MQIIH):
// their fixed lengths, and the check and byte-order repair that the report
// dispatchers run before they look behind a header.
#pragma once

#include <cstdint>

namespace cap {

// Fixed lengths of the MQ headers that the dispatchers peel and the header
// formatters print.
inline constexpr std::uint32_t kRfhV1FixedLength = 32;  // MQRFH up to Flags
inline constexpr std::uint32_t kRfhV2FixedLength = 36;  // and NameValueCCSID
inline constexpr std::uint32_t kIihLength = 84;         // MQIIH

}  // namespace cap
