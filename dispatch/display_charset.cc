/*
 * Decides which character set a message body is in and turns the body into bytes for display. The
 * descriptor gives the first guess. Each peeled header may replace it with the set it declares for
 * what follows, and a valid `--convert` CCSID overrides both. `displayBody` maps single-byte sets
 * byte for byte through a display map, or else converts the body to UTF-8 with replacements.
 * `ShownBody::convert` then points the body at the converted bytes. For mapped sets it also routes
 * the report's output through a `Utf8Sink`.
 */
#include "dispatch/display_charset.h"

#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "mq/envelope_headers.h"
#include "mq/mq_headers.h"

namespace cap {
namespace {

// Where each structure names the character set and encoding of what
// follows it.
struct CharsetFields {
  std::size_t encoding;
  std::size_t ccsid;
};
constexpr CharsetFields kDlhCharset{dlh::Encoding.offset, dlh::CodedCharSetId.offset};
constexpr CharsetFields kMdeCharset{mde::Encoding.offset, mde::CodedCharSetId.offset};
// MQXQH carries its own message descriptor, so these fields lie at the descriptor's offsets
// shifted by where that copy starts.
constexpr CharsetFields kXqhCharset{kXqhMsgDescOffset + md::Encoding.offset,  // its MsgDesc's
                                    kXqhMsgDescOffset + md::CodedCharSetId.offset};
// MQRFH (both versions) and MQIIH alike.
constexpr CharsetFields kRfhIihCharset{rfh::Encoding.offset, rowNamed(kRfhRows, "CodedCharSetId").offset};
static_assert(rowNamed(kIihRows, "Encoding").offset == kRfhIihCharset.encoding &&
                  rowNamed(kIihRows, "CodedCharSetId").offset == kRfhIihCharset.ccsid,
              "MQRFH and MQIIH hold Encoding and CodedCharSetId at the same offsets");

constexpr std::int32_t kAsInFront = -2;  // MQCCSI_INHERIT

}  // namespace

// With no value, 0 is returned, which lets the descriptor and headers decide. The five-digit limit
// keeps the value below 100000, so it cannot overflow. "1208" gives 1208, while "", "12a",
// "123456" and any CCSID no code page is known for are refused.
std::optional<std::int32_t> convertOptionCcsid(const std::optional<std::string>& value) {
  if (!value) return 0;
  if (value->empty() || value->size() > 5) return std::nullopt;
  std::int32_t ccsid = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    ccsid = ccsid * 10 + (c - '0');
  }
  if (!codepage::codePage(ccsid)) return std::nullopt;
  return ccsid;
}

std::string convertOptionRefusal(const std::string& arg) { return arg + ": no character set of that CCSID is known\n"; }

DataCharset charsetOfDescriptor(const Mqmd* md) {
  if (!md) return {};
  return {mdInt(*md, md::CodedCharSetId), mdInt(*md, md::Encoding)};
}

// Only the header's own length is read. A header too short to hold the CCSID, or one whose CCSID
// is 0 or `kAsInFront`, leaves `before` in force.
DataCharset charsetBehind(const PeeledHeader& h, DataCharset before) {
  CharsetFields f = kRfhIihCharset;
  if (h.kind->strucId == "DLH ")
    f = kDlhCharset;
  else if (h.kind->strucId == "XQH ")
    f = kXqhCharset;
  else if (h.kind->strucId == "MDE ")
    f = kMdeCharset;
  const ByteView header = h.bytes.sub(0, h.length);
  if (!header.has(f.ccsid, 4)) return before;
  // Read in the byte order the header's check found.
  const std::int32_t ccsid = header.i32(f.ccsid, h.order);
  if (ccsid == kAsInFront || ccsid == 0) return before;
  return {ccsid, header.i32(f.encoding, h.order)};
}

// Mapped sets keep one byte per byte, so the length is unchanged; for example, 0x4C in set 500
// becomes '<'. An unknown set or a failed conversion yields nullopt.
std::optional<DisplayBody> displayBody(ByteView rest, DataCharset charset) try {
  if (const codepage::ByteMap* map = codepage::displayMap(charset.ccsid)) {
    const codepage::Utf8Map* utf8 = codepage::utf8Map(map->display);
    if (!utf8) return std::nullopt;
    DisplayBody shown;
    shown.utf8 = utf8;
    shown.bytes.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) shown.bytes.push_back(static_cast<char>(map->to[rest.at(i)]));
    return shown;
  }
  codepage::Conversion c = codepage::convertForDisplay(rest, charset.ccsid, charset.encoding);
  if (c.outcome != codepage::Outcome::Ok) return std::nullopt;
  return DisplayBody{std::move(c.bytes), nullptr};
} catch (const std::bad_alloc&) {
  return std::nullopt;  // no room for the copy: the body is shown as it stands
}

// Each display byte expands to its UTF-8 form, so 0xE9 in 819 becomes C3 A9. The reserve only
// guesses the growth.
void Utf8Sink::write(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) out.append(map_.of(static_cast<std::uint8_t>(c)));
  to_.write(out);
}

// `rest` points into `converted_`, so `converted_` must stay alive as long as the view does.
// `shown_` is the report with its output redirected into `sink_`, which wraps the original output.
void ShownBody::convert(DataCharset charset) {
  converted_ = displayBody(rest, charset);
  if (!converted_) return;
  rest = ByteView::of(converted_->bytes);
  if (restIsStart_) start = rest;
  if (!converted_->utf8) return;
  sink_.emplace(report_->out(), *converted_->utf8);
  shown_.emplace(*report_);
  shown_->setOut(*sink_);
  report_ = &*shown_;
}

}  // namespace cap
