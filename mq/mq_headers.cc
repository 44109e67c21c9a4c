// Length checks and byte-order repair of the MQ headers in front of a body.
#include "mq/mq_headers.h"

namespace cap {
namespace {

constexpr std::size_t kLengthWord = 4;

// Puts the version-2 name/value item lengths into this machine's order.
// Stops at an item whose length word or data would leave the header.
void repairRfhItems(MutableBytes header, std::size_t strucLength) {
  std::size_t pos = kRfhV2FixedLength;
  while (pos < strucLength) {
    if (strucLength - pos < kLengthWord) return;  // a length word cut by the header's end
    header.reverse32(pos);
    std::int32_t len = header.view().i32le(pos);
    if (len < 0 || static_cast<std::size_t>(len) > strucLength - pos - kLengthWord) return;
    pos += kLengthWord + static_cast<std::size_t>(len);
  }
}

}  // namespace

std::size_t repairRfh(MutableBytes header) {
  ByteView v = header.view();
  if (v.size() < kRfhV1FixedLength) return 0;  // too short for the fixed part
  const bool bigEndian = (v.u32le(rfh::Encoding.offset) & rfh::kBigEndianEncoding) != 0;
  const std::int32_t version = bigEndian ? v.i32be(rfh::Version.offset) : v.i32le(rfh::Version.offset);
  const std::int32_t strucLength = bigEndian ? v.i32be(rfh::StrucLength.offset) : v.i32le(rfh::StrucLength.offset);
  const std::size_t fixed = version == rfh::kVersion2 ? kRfhV2FixedLength : kRfhV1FixedLength;
  // A length shorter than the fixed part or longer than the message: the
  // header is left as it is.
  if (strucLength < 0 || static_cast<std::size_t>(strucLength) < fixed ||
      static_cast<std::size_t>(strucLength) > v.size())
    return 0;
  const std::size_t len = static_cast<std::size_t>(strucLength);
  if (bigEndian) {
    header.reverse32(rfh::Version.offset);
    header.reverse32(rfh::StrucLength.offset);
    if (version == rfh::kVersion2) repairRfhItems(header, len);
  }
  return len;
}

std::size_t repairIih(MutableBytes header) {
  ByteView v = header.view();
  if (v.size() < kIihLength) return 0;  // too short for the header
  auto plausible = [&](std::int32_t len) {
    return len >= 0 && static_cast<std::size_t>(len) >= kIihLength && static_cast<std::size_t>(len) <= v.size();
  };
  // A Version that does not read 2 marks a header from a machine of the
  // other byte order. A version-1 header written in this machine's order
  // reads the same way; its StrucLength then only makes sense unreversed,
  // and it is taken as it lies.
  const std::int32_t leLength = v.i32le(iih::StrucLength.offset);
  const std::int32_t beLength = v.i32be(iih::StrucLength.offset);
  const bool reversed = v.i32le(iih::Version.offset) != iih::kVersion2 && (plausible(beLength) || !plausible(leLength));
  const std::int32_t strucLength = reversed ? beLength : leLength;
  if (!plausible(strucLength)) return 0;
  if (reversed) {
    header.reverse32(iih::Version.offset);
    header.reverse32(iih::StrucLength.offset);
  }
  return static_cast<std::size_t>(strucLength);
}

}  // namespace cap
