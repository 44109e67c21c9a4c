// Fuzz harness: any bytes as a capture file that capload reads into the
// message it would put. The first byte selects -a (bit 0); the rest is the
// file. Whatever the bytes say, the descriptor is a Version 2 MQMD with
// BackoutCount 0; a file that begins with "MD" and holds a whole
// descriptor gives its put fields (and with -a its context) byte for byte,
// any other file the default descriptor; the body is the rest of the file,
// viewed in place, never a byte more.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capload/capload.h"
#include "mq/mqmd.h"

namespace {

bool isContext(const cap::FieldRow& f) {
  const std::uint32_t from = cap::mdField("UserIdentifier").offset;
  const std::uint32_t to = cap::mdField("ApplOriginData").offset + cap::mdField("ApplOriginData").width;
  return f.offset >= from && f.offset < to;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool allContext = (data[0] & 1) != 0;
  // The file in a buffer of exactly its size, so that a read past its end
  // is caught by the address sanitizer.
  std::vector<std::uint8_t> file(data + 1, data + size);
  const std::size_t n = file.size();
  cap::MessageToPut m = cap::messageFromCapture(cap::MutableBytes(file.data(), n), allContext);

  const bool described = n >= cap::kMqmdLength && file[0] == 'M' && file[1] == 'D';
  const std::size_t bodyAt = described ? cap::kMqmdLength : 0;
  if (m.body.size() != n - bodyAt) std::abort();
  if (m.body.size() && reinterpret_cast<const std::uint8_t*>(m.body.chars().data()) != file.data() + bodyAt)
    std::abort();

  if (cap::mdBytes(m.md, cap::md::StrucId).chars() != "MD  ") std::abort();
  if (cap::mdInt(m.md, cap::md::Version) != 2) std::abort();
  if (cap::mdInt(m.md, cap::mdField("BackoutCount")) != 0) std::abort();
  const cap::Mqmd defaults = cap::defaultDescriptor();
  for (const cap::FieldRow& f : cap::kMqmdFields) {
    if (f.offset < 8 || &f == &cap::mdField("BackoutCount")) continue;
    const bool fromFile = described && (!isContext(f) || allContext);
    const std::uint8_t* expected = fromFile ? file.data() + f.offset : defaults.data() + f.offset;
    if (std::memcmp(m.md.data() + f.offset, expected, f.width) != 0) std::abort();
  }
  return 0;
}
