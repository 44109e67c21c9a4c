// The XML order summary: one pass over the document with the pretty
// printer's depth and remembered tag (kept here in a fixed buffer of its
// own), writing the document element's start tag when the first child
// element opens, and an item at the "<" that ends an element's text when
// the tag before that text is one of the keys.
#include "records/xml_order.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cap {
namespace {

struct Key {
  std::string_view tag;   // the remembered tag begins with it
  std::string_view open;  // the item up to its "("
};

// Tried in this order. Every key ends with ">", so it matches only a tag
// of exactly that name without attributes, or, for the requisitioner, with
// exactly that one attribute written that way.
constexpr Key kKeys[] = {
    // clang-format off
    // remembered tag begins with           item
    {"OrderNumberByMerchant>",              " PO("},
    {"OrderNumberByNC>",                    " PO("},
    {"RequisitionerID type=\"logon\">",     " C("},
    {"ProductNumberByMerchant>",            "\n\tM("},
    {"ItemProductQuantity>",                " Q("},
    {"OrderNumberByBackend>",               "\n\tO("},
    {"Status>",                             " S("},
    {"ItemNumberByBackend>",                " I("},
    {"ItemUnitPrice>",                      " P("},
    {"Quantity>",                           " Q("},
    // clang-format on
};

// The remembered tag and an element's value are texts of at most this many
// characters (1024-byte buffers with their terminating zero byte); a longer
// tag or value is cut there. No key is anywhere near that long.
constexpr std::size_t kTextCapacity = 1023;

// The depth at which the document element's first child opens.
constexpr int kChildDepth = 2;

const Key* keyOf(std::string_view tag) {
  for (const Key& k : kKeys)
    if (tag.starts_with(k.tag)) return &k;
  return nullptr;
}

// A C text: up to its first zero byte.
std::string_view asText(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace

void summarizeXMLOrder(const Report& r, ByteView body) {
  std::string out;
  std::string tag;
  tag.reserve(kTextCapacity);
  int depth = 0;
  bool inTag = false;
  bool startTagWritten = false;
  std::size_t textStart = 0;  // just after the ">" that closed the last tag

  for (std::size_t i = 0; i < body.size(); ++i) {
    const std::uint8_t c = body.at(i);
    if (inTag && tag.size() < kTextCapacity) tag += static_cast<char>(c);
    if (c == '<') {
      const std::uint8_t next = body.at(i + 1);
      if (next == '/')
        --depth;
      else if (next != '!' && next != '?')
        ++depth;
      if (depth == kChildDepth && !startTagWritten) {
        startTagWritten = true;
        out += '<';
        out += asText(tag);
      }
      if (const Key* k = keyOf(asText(tag))) {
        ByteView value = body.sub(textStart, i - textStart);
        std::size_t lead = 0;
        while (lead < value.size() && value.at(lead) == ' ') ++lead;
        out += k->open;
        out += value.sub(lead, kTextCapacity).text();
        out += ')';
      }
      inTag = true;
      tag.clear();
    } else if (c == '>' && inTag) {
      inTag = false;
      if (i > 0 && body.at(i - 1) == '/') --depth;
      textStart = i + 1;
    }
  }
  r.write(out);
}

}  // namespace cap
