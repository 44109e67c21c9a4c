// Building and changing descriptors.
#include "mq/mqmd.h"

namespace cap {

void mdSetInt(Mqmd& m, const FieldRow& f, std::int32_t value) {
  std::uint32_t u = static_cast<std::uint32_t>(value);
  for (std::uint32_t i = 0; i < 4; ++i) m[f.offset + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

void mdSetChars(Mqmd& m, const FieldRow& f, std::string_view text) {
  for (std::uint32_t i = 0; i < f.width; ++i)
    m[f.offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}

void mdSetBytes(Mqmd& m, const FieldRow& f, ByteView bytes) {
  for (std::uint32_t i = 0; i < f.width; ++i) m[f.offset + i] = bytes.at(i);
}

std::string nameText(ByteView field) {
  std::string_view text = field.text();
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

Mqmd defaultDescriptor() {
  Mqmd d{};
  mdSetChars(d, md::StrucId, "MD  ");
  mdSetInt(d, md::Version, 1);
  mdSetInt(d, md::MsgType, 8);
  mdSetInt(d, md::Expiry, -1);
  mdSetInt(d, md::Encoding, 546);
  mdSetChars(d, md::Format, "        ");
  mdSetInt(d, md::Priority, -1);
  mdSetInt(d, md::Persistence, 2);
  mdSetInt(d, md::MsgSeqNumber, 1);
  mdSetInt(d, md::OriginalLength, -1);
  return d;
}

Mqmd descriptorFrom(ByteView bytes) {
  Mqmd d{};
  bytes.sub(0, kMqmdLength).copyTo(d.data(), d.size());
  return d;
}

}  // namespace cap
