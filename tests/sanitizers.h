// Whether this build runs under AddressSanitizer: an address-space limit
// (RLIMIT_AS) stops the sanitizer's own reservations, so tests that need
// one run in the normal build only.
#pragma once

namespace cap::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace cap::testing
