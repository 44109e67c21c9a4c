// The CCSID table and the converter over the system's iconv.
//
// iconv takes its input and output as moving char pointers: those are the
// only pointers this file moves, always within the input view and the
// output string, whose room iconv is told.
#include "codepage/codepage.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "base/utf8.h"

namespace cap::codepage {
namespace {

// clang-format off
constexpr CodePage kPages[] = {
    // EBCDIC, one byte a character: Latin-1 repertoire and its euro variants
    {37,    "IBM037",         Family::Ebcdic, 819},   // USA, Canada
    {273,   "IBM273",         Family::Ebcdic, 819},   // Germany, Austria
    {277,   "IBM277",         Family::Ebcdic, 819},   // Denmark, Norway
    {278,   "IBM278",         Family::Ebcdic, 819},   // Finland, Sweden
    {280,   "IBM280",         Family::Ebcdic, 819},   // Italy
    {284,   "IBM284",         Family::Ebcdic, 819},   // Spain
    {285,   "IBM285",         Family::Ebcdic, 819},   // United Kingdom
    {297,   "IBM297",         Family::Ebcdic, 819},   // France
    {500,   "IBM500",         Family::Ebcdic, 819},   // international
    {871,   "IBM871",         Family::Ebcdic, 819},   // Iceland
    {1047,  "IBM1047",        Family::Ebcdic, 819},   // open systems (z/OS UNIX)
    {1140,  "IBM1140",        Family::Ebcdic, 923},   // the same with the euro sign
    {1141,  "IBM1141",        Family::Ebcdic, 923},
    {1142,  "IBM1142",        Family::Ebcdic, 923},
    {1143,  "IBM1143",        Family::Ebcdic, 923},
    {1144,  "IBM1144",        Family::Ebcdic, 923},
    {1145,  "IBM1145",        Family::Ebcdic, 923},
    {1146,  "IBM1146",        Family::Ebcdic, 923},
    {1147,  "IBM1147",        Family::Ebcdic, 923},
    {1148,  "IBM1148",        Family::Ebcdic, 923},
    {1149,  "IBM1149",        Family::Ebcdic, 923},
    // EBCDIC of other repertoires
    {420,   "IBM420",         Family::Ebcdic, 1089},  // Arabic
    {424,   "IBM424",         Family::Ebcdic, 916},   // Hebrew
    {870,   "IBM870",         Family::Ebcdic, 912},   // Latin-2
    {875,   "IBM875",         Family::Ebcdic, 813},   // Greek
    {1025,  "IBM1025",        Family::Ebcdic, 915},   // Cyrillic
    {1026,  "IBM1026",        Family::Ebcdic, 920},   // Turkish
    // ASCII-based, one byte a character
    {367,   "ANSI_X3.4-1968", Family::Ascii,  819},   // ASCII
    {437,   "IBM437",         Family::Ascii,  819},   // PC, USA
    {813,   "ISO-8859-7",     Family::Ascii,  813},
    {819,   "ISO-8859-1",     Family::Ascii,  819},
    {850,   "IBM850",         Family::Ascii,  819},   // PC, Latin-1
    {852,   "IBM852",         Family::Ascii,  912},   // PC, Latin-2
    {858,   "IBM858",         Family::Ascii,  923},   // PC, Latin-1 with the euro sign
    {866,   "IBM866",         Family::Ascii,  915},   // PC, Cyrillic
    {912,   "ISO-8859-2",     Family::Ascii,  912},
    {915,   "ISO-8859-5",     Family::Ascii,  915},
    {916,   "ISO-8859-8",     Family::Ascii,  916},
    {920,   "ISO-8859-9",     Family::Ascii,  920},
    {923,   "ISO-8859-15",    Family::Ascii,  923},
    {1089,  "ISO-8859-6",     Family::Ascii,  1089},
    {1250,  "CP1250",         Family::Ascii,  912},   // Windows, Latin-2
    {1251,  "CP1251",         Family::Ascii,  915},   // Windows, Cyrillic
    {1252,  "CP1252",         Family::Ascii,  923},   // Windows, Latin-1
    {1253,  "CP1253",         Family::Ascii,  813},   // Windows, Greek
    {1254,  "CP1254",         Family::Ascii,  920},   // Windows, Turkish
    {5348,  "CP1252",         Family::Ascii,  923},   // Windows, Latin-1 with the euro sign
    // Unicode
    {1208,  "UTF-8",          Family::Multi,  0},
    {1200,  "UTF-16BE",       Family::Utf16,  0},
    {13488, "UTF-16BE",       Family::Utf16,  0},
    {17584, "UTF-16BE",       Family::Utf16,  0},
    // double-byte sets, ASCII-based
    {943,   "IBM943",         Family::Multi,  0},     // Japanese, PC
    {954,   "EUC-JP",         Family::Multi,  0},
    {970,   "EUC-KR",         Family::Multi,  0},
    {950,   "BIG5",           Family::Multi,  0},     // Traditional Chinese
    {1386,  "GBK",            Family::Multi,  0},     // Simplified Chinese
    {5488,  "GB18030",        Family::Multi,  0},
    // double-byte sets, EBCDIC (shift-out and shift-in between the two)
    {930,   "IBM930",         Family::Multi,  0},     // Japanese Katakana
    {933,   "IBM933",         Family::Multi,  0},     // Korean
    {935,   "IBM935",         Family::Multi,  0},     // Simplified Chinese
    {937,   "IBM937",         Family::Multi,  0},     // Traditional Chinese
    {939,   "IBM939",         Family::Multi,  0},     // Japanese Latin
    {1364,  "IBM1364",        Family::Multi,  0},     // Korean
    {1388,  "IBM1388",        Family::Multi,  0},     // Simplified Chinese
    {1390,  "IBM1390",        Family::Multi,  0},     // Japanese Katakana, with the euro sign
    {1399,  "IBM1399",        Family::Multi,  0},     // Japanese Latin, with the euro sign
};
// clang-format on

// The integer part of an MQ Encoding, and its value for little-endian.
constexpr std::int32_t kIntegerMask = 0x0F;
constexpr std::int32_t kIntegerReversed = 0x02;

constexpr std::uint8_t kEbcdicNewLine = 0x15;
constexpr std::uint8_t kEbcdicLineFeed = 0x25;

// An iconv descriptor, closed when it goes.
class Converter {
 public:
  Converter(std::string_view to, std::string_view from)
      : cd_(iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in` into `out`. With `substitute`, a sequence that does
  // not convert becomes "?" (the target is ASCII-based) and the conversion
  // goes on one byte later.
  Outcome run(ByteView in, std::string& out, bool substitute) {
    out.clear();
    std::string_view rest = in.chars();
    // Room for the common cases at once; more when iconv asks for it.
    std::size_t used = 0;
    out.resize(in.size() * 2 + 16);
    bool flushing = false;
    for (;;) {
      char* inp = const_cast<char*>(rest.data());
      std::size_t inLeft = rest.size();
      char* outp = out.data() + used;
      std::size_t outLeft = out.size() - used;
      std::size_t r =
          flushing ? iconv(cd_, nullptr, nullptr, &outp, &outLeft) : iconv(cd_, &inp, &inLeft, &outp, &outLeft);
      const int error = errno;
      used = out.size() - outLeft;
      rest.remove_prefix(rest.size() - inLeft);
      if (r != static_cast<std::size_t>(-1)) {
        if (flushing) break;
        flushing = true;  // a stateful target ends in its initial state (shift-in)
        continue;
      }
      if (error == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      if ((error == EILSEQ || error == EINVAL) && substitute && !rest.empty()) {
        if (used == out.size()) out.resize(out.size() * 2);
        out[used++] = '?';
        rest.remove_prefix(1);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
        continue;
      }
      return Outcome::BadBytes;
    }
    out.resize(used);
    return Outcome::Ok;
  }

 private:
  iconv_t cd_;
};

// The input as iconv gets it: EBCDIC new line as EBCDIC line feed when the
// target is not EBCDIC.
ByteView lineEnds(ByteView in, std::string& copy) {
  if (in.findByte(kEbcdicNewLine) == ByteView::npos) return in;
  in.appendTo(copy);
  std::replace(copy.begin(), copy.end(), static_cast<char>(kEbcdicNewLine), static_cast<char>(kEbcdicLineFeed));
  return ByteView::of(copy);
}

Conversion convertPages(ByteView in, const CodePage* from, std::int32_t fromEncoding, const CodePage* to,
                        std::int32_t toEncoding, bool substitute) {
  Conversion c;
  if (!from) {
    c.outcome = Outcome::UnknownSource;
    return c;
  }
  if (!to) {
    c.outcome = Outcome::UnknownTarget;
    return c;
  }
  try {
    const std::string_view fromName = iconvNameOf(*from, fromEncoding);
    const std::string_view toName = iconvNameOf(*to, toEncoding);
    // The same set is returned as it stands; for display it is still
    // checked, as what is shown must be whole characters.
    if (fromName == toName && !substitute) {
      in.appendTo(c.bytes);
      return c;
    }
    std::string copy;
    if (from->family == Family::Ebcdic && to->family != Family::Ebcdic) in = lineEnds(in, copy);
    Converter cd(toName, fromName);
    if (!cd.ok()) {
      // iconv lacks one of the two: find out which.
      c.outcome = Converter(fromName, fromName).ok() ? Outcome::UnknownTarget : Outcome::UnknownSource;
      return c;
    }
    c.outcome = cd.run(in, c.bytes, substitute);
    if (c.outcome != Outcome::Ok) c.bytes.clear();
  } catch (const std::bad_alloc&) {
    c = Conversion{Outcome::NoMemory, {}};
  }
  return c;
}

// Maps built once per set, for the life of the process.
template <typename Map>
class MapCache {
 public:
  template <typename Build>
  const Map* get(std::int32_t ccsid, Build build) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = maps_.find(ccsid);
    if (it == maps_.end()) it = maps_.emplace(ccsid, build()).first;
    return it->second.get();
  }

 private:
  std::mutex mutex_;
  std::map<std::int32_t, std::unique_ptr<Map>> maps_;
};

bool singleByte(const CodePage* page) {
  return page && (page->family == Family::Ascii || page->family == Family::Ebcdic);
}

}  // namespace

const CodePage* codePage(std::int32_t ccsid) {
  for (const CodePage& p : kPages)
    if (p.ccsid == ccsid) return &p;
  return nullptr;
}

std::string_view iconvNameOf(const CodePage& page, std::int32_t encoding) {
  if (page.family == Family::Utf16 && (encoding & kIntegerMask) == kIntegerReversed) return "UTF-16LE";
  return page.iconvName;
}

Conversion convert(ByteView in, std::int32_t fromCcsid, std::int32_t fromEncoding, std::int32_t toCcsid,
                   std::int32_t toEncoding) {
  return convertPages(in, codePage(fromCcsid), fromEncoding, codePage(toCcsid), toEncoding, false);
}

namespace {

// Replaces each byte that does not begin a well-formed UTF-8 sequence with
// "?": what is shown is whole characters, whatever the converter let pass
// (the C library's UTF-8 reader takes sequences of five and six bytes).
void keepWellFormed(std::string& text) {
  std::string out;
  bool changed = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8::sequenceAt(ByteView::of(text), i);
    if (n == utf8::kIllFormed || n == utf8::kCut) {
      if (!changed) out.assign(text, 0, i);
      changed = true;
      out += '?';
      ++i;
      continue;
    }
    if (changed) out.append(text, i, n);
    i += n;
  }
  if (changed) text.swap(out);
}

}  // namespace

Conversion convertForDisplay(ByteView in, std::int32_t fromCcsid, std::int32_t fromEncoding) {
  Conversion c = convertPages(in, codePage(fromCcsid), fromEncoding, codePage(1208), 0, true);
  if (c.outcome == Outcome::Ok) {
    try {
      keepWellFormed(c.bytes);
    } catch (const std::bad_alloc&) {
      c = Conversion{Outcome::NoMemory, {}};
    }
  }
  return c;
}

const ByteMap* displayMap(std::int32_t ccsid) {
  static MapCache<ByteMap> cache;
  return cache.get(ccsid, [&]() -> std::unique_ptr<ByteMap> {
    const CodePage* from = codePage(ccsid);
    const CodePage* to = from ? codePage(from->display) : nullptr;
    if (!singleByte(from) || !singleByte(to)) return nullptr;
    auto map = std::unique_ptr<ByteMap>(new (std::nothrow) ByteMap);
    if (!map) return nullptr;
    map->display = to->ccsid;
    Converter cd(to->iconvName, from->iconvName);
    if (!cd.ok()) return nullptr;
    std::string out;
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint8_t byte = static_cast<std::uint8_t>(b);
      if (from->family == Family::Ebcdic && byte == kEbcdicNewLine) {
        map->to[b] = '\n';
        continue;
      }
      bool one = cd.run(ByteView(&byte, 1), out, false) == Outcome::Ok && out.size() == 1;
      map->to[b] = one ? static_cast<std::uint8_t>(out[0]) : static_cast<std::uint8_t>('?');
    }
    return map;
  });
}

const Utf8Map* utf8Map(std::int32_t ccsid) {
  static MapCache<Utf8Map> cache;
  return cache.get(ccsid, [&]() -> std::unique_ptr<Utf8Map> {
    const CodePage* from = codePage(ccsid);
    if (!singleByte(from)) return nullptr;
    auto map = std::unique_ptr<Utf8Map>(new (std::nothrow) Utf8Map);
    if (!map) return nullptr;
    Converter cd("UTF-8", from->iconvName);
    if (!cd.ok()) return nullptr;
    std::string out;
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint8_t byte = static_cast<std::uint8_t>(b);
      bool fits = cd.run(ByteView(&byte, 1), out, false) == Outcome::Ok && !out.empty() && out.size() <= 4;
      const std::string_view shown = fits ? std::string_view(out) : std::string_view("?");
      std::copy(shown.begin(), shown.end(), map->bytes[b].begin());
      map->length[b] = static_cast<std::uint8_t>(shown.size());
    }
    return map;
  });
}

}  // namespace cap::codepage
