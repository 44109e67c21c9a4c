// The checks of the MQ headers in front of a body: length and byte order.
#include "mq/mq_headers.h"

namespace cap {

HeaderShape checkRfh(ByteView v) {
  if (v.size() < kRfhV1FixedLength) return {};  // too short for the fixed part
  const ByteOrder order =
      (v.u32le(rfh::Encoding.offset) & rfh::kBigEndianEncoding) != 0 ? ByteOrder::Big : ByteOrder::Little;
  const std::int32_t version = v.i32(rfh::Version.offset, order);
  const std::int32_t strucLength = v.i32(rfh::StrucLength.offset, order);
  const std::size_t fixed = version == rfh::kVersion2 ? kRfhV2FixedLength : kRfhV1FixedLength;
  // A length shorter than the fixed part or longer than the message.
  if (strucLength < 0 || static_cast<std::size_t>(strucLength) < fixed ||
      static_cast<std::size_t>(strucLength) > v.size())
    return {};
  return {static_cast<std::size_t>(strucLength), order};
}

HeaderShape checkIih(ByteView v) {
  if (v.size() < kIihLength) return {};  // too short for the header
  auto plausible = [&](std::int32_t len) {
    return len >= 0 && static_cast<std::size_t>(len) >= kIihLength && static_cast<std::size_t>(len) <= v.size();
  };
  // A Version that does not read 2 marks a header from a machine of the
  // other byte order. A version-1 header written in this machine's order
  // reads the same way; its StrucLength then only makes sense as it lies,
  // and it is taken so.
  const std::int32_t leLength = v.i32le(iih::StrucLength.offset);
  const std::int32_t beLength = v.i32be(iih::StrucLength.offset);
  const bool big = v.i32le(iih::Version.offset) != iih::kVersion2 && (plausible(beLength) || !plausible(leLength));
  const std::int32_t strucLength = big ? beLength : leLength;
  if (!plausible(strucLength)) return {};
  return {static_cast<std::size_t>(strucLength), big ? ByteOrder::Big : ByteOrder::Little};
}

}  // namespace cap
