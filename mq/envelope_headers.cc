// The MQDLH, MQXQH and MQMDE: recognition, the check of length and byte
// order, the -d dump in the MQMD dump's look, and the dead-letter line.
#include "mq/envelope_headers.h"

#include "mq/mqmd_dump.h"
#include "mq/reason_names.h"

namespace cap {
namespace {

constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kStrucLengthOffset = 8;  // MQMDE

constexpr EnvelopeKind kEnvelopes[] = {
    // clang-format off
    // StrucId  heading                             version length       StrucLength layout                                       MsgDesc
    {"DLH ",    "MQDLH  dead-letter header",        1,      kDlhLength,  false,      {kDlhFields, kDlhLength, Look::Dump},        false},
    {"XQH ",    "MQXQH  transmission-queue header", 1,      kXqhLength,  false,      {kXqhFields, kXqhMsgDescOffset, Look::Dump}, true},
    {"MDE ",    "MQMDE  descriptor extension",      2,      kMdeLength,  true,       {kMdeFields, kMdeLength, Look::Dump},        false},
    // clang-format on
};

}  // namespace

const EnvelopeKind* envelopeAt(ByteView bytes) {
  for (const EnvelopeKind& kind : kEnvelopes)
    if (bytes.startsWith(kind.strucId)) return &kind;
  return nullptr;
}

HeaderShape checkEnvelope(ByteView v, const EnvelopeKind& kind) {
  // The Version word decides the byte order; one that reads right in
  // neither order leaves the header's length unknown.
  ByteOrder order;
  if (v.i32le(kVersionOffset) == kind.version)
    order = ByteOrder::Little;
  else if (v.i32be(kVersionOffset) == kind.version)
    order = ByteOrder::Big;
  else
    return {};
  std::size_t length = kind.length;
  if (kind.strucLength) {
    std::int32_t stated = v.i32(kStrucLengthOffset, order);
    // Shorter than its own fields: the body would start inside the header.
    if (stated < 0 || static_cast<std::size_t>(stated) < kind.length) return {};
    length = static_cast<std::size_t>(stated);
  }
  if (length > v.size()) return {};  // cut short by the end of the message
  return {length, order};
}

void printEnvelope(const Report& r, const EnvelopeKind& kind, ByteView header, ByteOrder order) {
  r.write(std::string(kind.heading) + "\n");
  printRecord(r, kind.layout, header, order);
  if (kind.msgDesc) {
    ByteView md = header.sub(kXqhMsgDescOffset, kMqmdV1Length);
    r.write(format("MsgDesc  type(%s)\n", putApplTypeName(md.i32(md::PutApplType.offset, order))));
    printRecord(r, kMqmdV1, md, order);
  }
  r.write("\n");
}

std::string deadLetterReasonLine(ByteView dlh, ByteOrder order) {
  const std::int32_t reason = dlh.i32(dlh::Reason.offset, order);
  return format("Dead-letter reason %d %s: destination queue %s at queue manager %s\n", reason,
                reasonOrFeedbackName(reason), nameText(dlh.sub(dlh::DestQName.offset, dlh::DestQName.width)).c_str(),
                nameText(dlh.sub(dlh::DestQMgrName.offset, dlh::DestQMgrName.width)).c_str());
}

}  // namespace cap
