// The MQ rules-and-formatting header (MQRFH, versions 1 and 2) and the XML
// pretty printer.
//
// printRFH shows the fixed fields of the header as field lines, then its
// name/value data: in version 1 a string of space-separated tokens taken in
// name/value pairs, in version 2 a list of length-prefixed items, of which
// XML folders go to printXML and any other text is shown in double quotes.
//
// printXML writes XML one tag a line, indented two spaces a nesting level,
// keeping an element that holds only text on one line with its closing tag.
// It makes one pass over the text, without parsing it: whatever the text
// holds, well-formed or not, is printed by the same few rules.
//
// The MQRFH's layout is its table in mq/mq_headers.h. Version 1 holds a
// name/value string of StrucLength - 32 bytes from offset 32; version 2
// holds items from offset 36 up to StrucLength, each a 4-byte
// NameValueLength and that many bytes of NameValueData (an XML folder or
// other text).
//
// A big-endian header (mq/mq_headers.h) shows its Version, StrucLength and
// NameValueLengths as the numbers they are, and its Encoding,
// CodedCharSetId, Flags and NameValueCCSID with their bytes as they arrived,
// that is reversed.
#include "mq/rfh_xml.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/field_printer.h"
#include "base/record_layout.h"
#include "mq/mq_headers.h"

namespace cap {
namespace {

// The rows of the fixed part: StructId; Version and StrucLength, read in
// the header's order; Encoding up to Flags and, in version 2,
// NameValueCCSID, read as they lie.
constexpr std::size_t rowIndex(const FieldRow& row) { return static_cast<std::size_t>(&row - kRfhRows); }
constexpr std::span<const FieldRow> kRows = kRfhRows;
constexpr std::span<const FieldRow> kStrucId = kRows.first(rowIndex(rfh::Version));
constexpr std::span<const FieldRow> kLengthWords =
    kRows.subspan(rowIndex(rfh::Version), rowIndex(rfh::Encoding) - rowIndex(rfh::Version));
constexpr std::span<const FieldRow> kV1Rest =
    kRows.subspan(rowIndex(rfh::Encoding), rowIndex(rowNamed(kRfhRows, "NameValueCCSID")) - rowIndex(rfh::Encoding));
constexpr std::span<const FieldRow> kV2Rest = kRows.subspan(rowIndex(rowNamed(kRfhRows, "NameValueCCSID")));
static_assert(tilesExactly(kRows.first(kRows.size() - kV2Rest.size()), kRfhV1FixedLength));

constexpr std::size_t kVersionOffset = rfh::Version.offset;
constexpr std::size_t kStrucLengthOffset = rfh::StrucLength.offset;
constexpr std::int32_t kVersion2 = rfh::kVersion2;
constexpr std::size_t kLengthWord = 4;
// Nesting deeper than 128 levels is shown at the indentation of level 128.
constexpr std::uint64_t kMaxIndent = 256;
// A name/value text is shown up to this many bytes.
constexpr std::size_t kNameValueShown = 40959;

constexpr std::string_view kHeadingSuffix = " Control record for the interface to the MQI subsys";
constexpr std::string_view kPairSuffix = " NameValueData";

// The text of `bytes`: up to its first zero byte, at most kNameValueShown
// bytes of it.
ByteView nameValueText(ByteView bytes) {
  ByteView kept = bytes.sub(0, kNameValueShown);
  return kept.sub(0, kept.text().size());
}

// Version 1: the name/value string, split at runs of spaces, in pairs.
void printNameValueString(const Report& r, ByteView text) {
  std::string_view s = text.chars();
  std::size_t i = 0;
  auto nextToken = [&]() -> std::string_view {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    return s.substr(start, i - start);
  };
  for (;;) {
    std::string_view name = nextToken();
    if (name.empty()) return;
    std::string_view value = nextToken();
    if (value.empty()) {
      // A last name without a value.
      printHeading(r, name, kPairSuffix);
      return;
    }
    printFieldValue(r, name, value, kPairSuffix);
  }
}

// Version 2: the items from offset 36 while the running count stays below
// StrucLength - 36.
//
// An item's data is taken as far as its length says but never past the end
// of the message: an item that runs past StrucLength still shows its bytes
// up to its length or the message's end, whichever comes first. After an
// item that runs past the end of the message, or whose length is negative,
// there is no place where a next item could begin, so the walk ends there;
// a negative length shows as its number with empty data. A length word cut
// by the end of the message is not an item and ends the walk unprinted.
//
// A NameValueLength is read in the header's byte order when it lies wholly
// inside StrucLength, else as it lies.
void printNameValueItems(const Report& r, ByteView header, ByteOrder order) {
  const std::int32_t strucLength = header.i32(kStrucLengthOffset, order);
  std::int64_t itemsLength = std::int64_t{strucLength} - std::int64_t{kRfhV2FixedLength};
  std::int64_t count = 0;
  std::size_t pos = kRfhV2FixedLength;
  while (count < itemsLength) {
    if (!header.has(pos, kLengthWord)) return;  // length word cut by the message's end
    // The loop keeps pos below StrucLength.
    const bool inside = static_cast<std::size_t>(strucLength) - pos >= kLengthWord;
    std::int32_t length = header.i32(pos, inside ? order : ByteOrder::Little);
    std::size_t dataStart = pos + kLengthWord;
    std::size_t left = header.size() - dataStart;
    std::size_t wanted = length < 0 ? 0 : static_cast<std::size_t>(length);

    printFieldValue(r, "NameValueLength", format("%d", length), " Length of NameValueData.");
    printFieldValue(r, "NameValueData", " ", " Name/value data.");
    ByteView text = nameValueText(header.sub(dataStart, wanted));
    if (text.startsWith("<")) {
      printXML(r, text);
    } else {
      std::string line;
      line.reserve(text.size() + 3);
      line += '"';
      text.appendTo(line);
      line += "\"\n";
      r.write(line);
    }

    if (length < 0 || wanted > left) return;  // no next item can be found
    count += std::int64_t{length} + std::int64_t{kLengthWord};
    pos = dataStart + wanted;
  }
}

// Output of printXML is gathered here and written in large pieces.
class ChunkWriter {
 public:
  explicit ChunkWriter(const Report& r) : r_(r) { buf_.reserve(kChunk + kChunk / 4); }
  ~ChunkWriter() { flush(); }
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  void put(char c) {
    buf_.push_back(c);
    if (buf_.size() >= kChunk) flush();
  }
  void put(std::string_view s) {
    if (s.size() >= kChunk) {
      // A long run goes straight through, without a copy.
      flush();
      r_.write(s);
      return;
    }
    buf_.append(s);
    if (buf_.size() >= kChunk) flush();
  }
  void spaces(std::uint64_t n) {
    while (n > 0) {
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, kChunk));
      buf_.append(k, ' ');
      n -= k;
      if (buf_.size() >= kChunk) flush();
    }
  }
  void flush() {
    if (buf_.empty()) return;
    r_.write(buf_);
    buf_.clear();
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  const Report& r_;
  std::string buf_;
};

// The bytes that printXML treats one by one; every other byte is copied in
// runs.
struct StopBytes {
  bool is[256] = {};
  constexpr StopBytes() {
    is[static_cast<unsigned char>('<')] = true;
    is[static_cast<unsigned char>('>')] = true;
    is[static_cast<unsigned char>('\r')] = true;
    is[static_cast<unsigned char>('\n')] = true;
  }
};
constexpr StopBytes kStopBytes;

// The remembered tag: the bytes after the most recent "<" up to and
// including its ">". It keeps the first kCapacity bytes of a longer tag;
// the comparison uses only its part before the first space, so a long
// attribute list loses nothing that matters, and a tag name longer than the
// buffer is compared on its first kCapacity bytes.
class RememberedTag {
 public:
  static constexpr std::size_t kCapacity = 1024;

  RememberedTag() { bytes_.reserve(kCapacity); }
  void clear() { bytes_.clear(); }
  void append(std::string_view s) { bytes_.append(s.substr(0, kCapacity - bytes_.size())); }
  void append(char c) {
    if (bytes_.size() < kCapacity) bytes_.push_back(c);
  }

  // Whether the bytes that begin two places after the "<" at `lt` equal the
  // remembered tag up to its first space (all of it without one). Bytes past
  // the end of the text read as zero bytes.
  bool continuedAt(ByteView text, std::size_t lt) const {
    if (bytes_.empty()) return false;
    std::string_view key = std::string_view(bytes_).substr(0, bytes_.find(' '));
    ByteView here = text.sub(lt + 2, key.size());
    if (here.chars() != key.substr(0, here.size())) return false;
    return key.find_first_not_of('\0', here.size()) == std::string_view::npos;
  }

 private:
  std::string bytes_;
};

}  // namespace

void printRFH(const Report& r, ByteView header, ByteOrder order) {
  if (!r.detailed) return;
  printHeading(r, "rfh", kHeadingSuffix);
  printRows(r, kStrucId, Look::FieldLines, header);
  printRows(r, kLengthWords, Look::FieldLines, header, order);
  printRows(r, kV1Rest, Look::FieldLines, header);
  if (header.i32(kVersionOffset, order) == kVersion2) {
    printRows(r, kV2Rest, Look::FieldLines, header);
    printNameValueItems(r, header, order);
    return;
  }
  // Version 1: StrucLength - 32 bytes of name/value string at offset 32,
  // as far as the message reaches.
  std::int32_t strucLength = header.i32(kStrucLengthOffset, order);
  if (strucLength <= static_cast<std::int32_t>(kRfhV1FixedLength)) return;
  std::size_t stringLength = static_cast<std::size_t>(strucLength) - kRfhV1FixedLength;
  printNameValueString(r, nameValueText(header.sub(kRfhV1FixedLength, stringLength)));
}

void printXML(const Report& r, ByteView text) {
  ChunkWriter out(r);
  RememberedTag tag;
  std::string_view s = text.chars();
  // Depth only moves by one a byte; 64 bits keep any text's depth exact.
  std::int64_t depth = 1;
  bool firstTag = true;
  bool insideTag = false;

  out.put("  ");
  std::size_t i = 0;
  while (i < s.size()) {
    // A run of ordinary bytes: copied as it is (and into the tag).
    std::size_t end = i;
    while (end < s.size() && !kStopBytes.is[static_cast<unsigned char>(s[end])]) ++end;
    if (end > i) {
      std::string_view run = s.substr(i, end - i);
      if (insideTag) tag.append(run);
      out.put(run);
      i = end;
      continue;
    }

    char c = s[i];
    if (insideTag) tag.append(c);
    if (c == '<') {
      bool newLine = true;
      if (firstTag || tag.continuedAt(text, i)) {
        firstTag = false;
        newLine = false;
      }
      char kind = static_cast<char>(text.at(i + 1));
      bool closing = kind == '/';
      bool opening = kind != '/' && kind != '!' && kind != '?';
      if (closing) --depth;
      if (newLine) {
        out.put('\n');
        // A depth of 0 or below indents by its absolute value. The
        // indentation stops growing at kMaxIndent spaces: without that
        // bound, a small message of nothing but nested tags would print
        // the square of its length in spaces.
        const std::uint64_t indent = 2 * static_cast<std::uint64_t>(depth < 0 ? -depth : depth);
        out.spaces(std::min<std::uint64_t>(indent, kMaxIndent));
      }
      if (opening) ++depth;
      insideTag = true;
      tag.clear();
    }
    if (c != '\r' && c != '\n') out.put(c);
    if (c == '>' && insideTag) {
      insideTag = false;
      if (i > 0 && s[i - 1] == '/') --depth;  // an empty element
    }
    ++i;
  }
  out.put('\n');
}

}  // namespace cap
