/*
 * Writes fields back into caller structures only within the length passed, and converts
 * 48-character MQ name fields to and from text.
 */
#include "localqm/mq_structures.h"

namespace cap::localqm {

void writeField(void* p, std::size_t passed, std::size_t offset, const void* data, std::size_t size) {
  // A null pointer or too short a structure skips the write, and no error is reported.
  if (p && offset + size <= passed) std::memcpy(static_cast<std::uint8_t*>(p) + offset, data, size);
}

std::string mqName(const MQCHAR* field) {
  if (!field) return std::string();
  std::size_t n = 0;
  while (n < kNameLength && field[n] != '\0') ++n;
  std::string s(field, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void blankName(MQCHAR* out, const std::string& name) {
  std::memset(out, ' ', kNameLength);
  std::memcpy(out, name.data(), std::min(name.size(), kNameLength));
}

bool allZero(ByteView bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes.at(i)) return false;
  return true;
}

}  // namespace cap::localqm
