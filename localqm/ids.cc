/*
 * Builds the queue manager's identifiers from three sources: the process id, the wall clock in
 * nanoseconds and a process-wide atomic counter. newOwnerToken renders them as fixed-width
 * lower-case hex, and isOwnerToken checks that shape. newId copies their raw bytes behind a
 * four-byte tag. The user and program names are read on first use and then kept for the life of
 * the process.
 */
#include "localqm/ids.h"

#include <atomic>
#include <cstring>

#include "platform/clock.h"
#include "platform/process.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

std::atomic<std::uint64_t> g_counter{0};

}  // namespace

// The increment comes before the read, so the first call returns 1, and threads calling at the
// same time each get a different value.
std::uint64_t nextCount() { return ++g_counter; }

std::string hex(std::uint64_t v, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(digits), '0');
  // Digits are filled from the right, four bits at a time, so bits above `digits` are dropped:
  // hex(0x1abc, 2) gives "bc".
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return s;
}

bool isHex(const std::string& text, std::size_t from, std::size_t digits) {
  // The check on `from` keeps the subtraction from wrapping. Exactly `digits` characters must
  // follow, and upper-case digits fail.
  if (from > text.size() || text.size() - from != digits) return false;
  for (std::size_t i = from; i < text.size(); ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  return true;
}

// 30 is the 8, 16 and 6 digits that newOwnerToken joins.
bool isOwnerToken(const std::string& name) { return isHex(name, 0, 8 + 16 + 6); }

std::string newOwnerToken() {
  return hex(static_cast<std::uint64_t>(fs::processId()), 8) +
         hex(static_cast<std::uint64_t>(fs::wallClockNanoseconds()), 16) + hex(nextCount(), 6);
}

// `out` must hold 24 bytes. The three integers are copied in host byte order.
void newId(std::uint8_t* out) {
  std::memcpy(out, "LQM ", 4);
  std::uint32_t pid = static_cast<std::uint32_t>(fs::processId());
  std::uint64_t ns = static_cast<std::uint64_t>(fs::wallClockNanoseconds());
  std::uint64_t count = nextCount();
  std::memcpy(out + 4, &pid, 4);
  std::memcpy(out + 8, &ns, 8);
  std::memcpy(out + 16, &count, 8);
}

const std::string& userIdentifier() {
  // This is a function-local static, so it is set once, even when threads race on the first call.
  static const std::string user = fs::effectiveUserName();
  return user;
}

const std::string& applicationName() {
  static const std::string name = fs::programName();
  return name;
}

}  // namespace cap::localqm
