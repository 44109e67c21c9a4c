// Fuzz harness: any bytes as a unit of work's commit record, which
// recovery reads after a crash and carries out (decodeRecord). Whatever
// decodes is the encoding of what it decoded to, followed by nothing but
// zero bytes; every name in it is a plain name that stays in its folder
// (not empty, not "." or "..", no "/" and no zero byte; a queue's not
// hidden, at most 48 bytes; a file's at most 255); and a cut of it
// anywhere before its last byte is no record.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "fuzz/fuzz_check.h"
#include "localqm/unit_record.h"

namespace {

using cap::fuzz::finding;

bool plain(const std::string& name, std::size_t limit) {
  return !name.empty() && name.size() <= limit && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using cap::ByteView;
  using cap::localqm::UnitEntry;
  std::optional<cap::localqm::UnitRecord> record = cap::localqm::decodeRecord(ByteView(data, size));
  if (!record) return 0;

  const std::string text = cap::localqm::encodeRecord(*record);
  if (text.size() > size || std::memcmp(text.data(), data, text.size()) != 0)
    finding("a record that is not the encoding of what it decoded to", size, text.size());
  for (std::size_t i = text.size(); i < size; ++i)
    if (data[i] != 0) finding("a record with bytes other than zeros after its end", size, text.size());

  for (const UnitEntry& e : record->entries) {
    if (!plain(e.queue, 48) || e.queue[0] == '.')
      finding("a queue's name that leaves its folder", size, e.queue.size());
    if (!plain(e.file, 255)) finding("a file's name that leaves its folder", size, e.file.size());
  }

  // A cut before the end line's newline (where the sum of the input's
  // bytes says) is never a record: a unit is carried out only when all of
  // it was written.
  std::size_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += data[i];
  std::size_t cut = sum % text.size();
  if (cap::localqm::decodeRecord(ByteView(data, cut))) finding("a cut of a record that decodes", size, cut);
  if (cap::localqm::decodeRecord(ByteView(data, text.size() - 1)))
    finding("a record without its last newline that decodes", size, text.size() - 1);
  return 0;
}
