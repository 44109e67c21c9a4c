// The caller's MQ structures as the queue manager reads and writes them:
// never a byte beyond the length the structure's Version gives, and MQ's
// fixed-width names converted to and from text. Pure functions: no state,
// no file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "mqi/call_result.h"
#include "mqi/mqi.h"

namespace cap::localqm {

inline constexpr std::size_t kNameLength = 48;

// Every call answers an mqi::CallResult, made with these.
using mqi::failed;
using mqi::warning;

// A structure read from the caller: the bytes its Version covers, the rest
// of the full structure zero.
template <typename S>
struct Passed {
  S value{};
  std::size_t length = 0;  // how many bytes the caller passed
};

// Reads a structure whose StrucId is `id` and whose lengths by version are
// `lengths` (`versions` of them); none when the pointer is null, the
// StrucId differs or the Version is below 1.
template <typename S>
std::optional<Passed<S>> readStruct(const void* p, const char* id, const std::size_t* lengths, int versions) {
  if (!p) return std::nullopt;
  std::uint8_t head[8];
  std::memcpy(head, p, sizeof head);
  if (std::memcmp(head, id, 4) != 0) return std::nullopt;
  std::int32_t version;
  std::memcpy(&version, head + 4, 4);
  if (version < 1) return std::nullopt;
  Passed<S> s;
  // A version newer than the newest known passes at least the newest one.
  s.length = lengths[std::min(version, versions) - 1];
  std::memcpy(&s.value, p, s.length);
  return s;
}

inline constexpr std::size_t kOdLengths[] = {MQOD_LENGTH_1, MQOD_LENGTH_2, MQOD_LENGTH_3, MQOD_LENGTH_4};
inline constexpr std::size_t kMdLengths[] = {MQMD_LENGTH_1, MQMD_LENGTH_2};
inline constexpr std::size_t kGmoLengths[] = {MQGMO_LENGTH_1, MQGMO_LENGTH_2, MQGMO_LENGTH_3, MQGMO_LENGTH_4};
inline constexpr std::size_t kPmoLengths[] = {MQPMO_LENGTH_1, MQPMO_LENGTH_2, MQPMO_LENGTH_3};
inline constexpr std::size_t kCnoLengths[] = {MQCNO_LENGTH_1};

// Writes `size` bytes at `offset` of the caller's structure when its
// passed length covers them.
void writeField(void* p, std::size_t passed, std::size_t offset, const void* data, std::size_t size);

// An MQ name: up to 48 characters, ended by a zero byte or trailing blanks.
std::string mqName(const MQCHAR* field);
// A 48-character MQ name field holding `name`, blank-padded.
void blankName(MQCHAR* out, const std::string& name);

bool allZero(ByteView bytes);

}  // namespace cap::localqm
