/*
 * Builds the descriptor of a body-only message file from fixed values plus the file's own
 * modification time and identity, and turns a nanosecond wall-clock time into PutDate and PutTime
 * digits. putStampOf floors nanoseconds to seconds and seconds to days so that times before the
 * epoch still give a valid day and time of day; copiedInDescriptor blanks the context names,
 * stamps the time, then packs device, inode and time into MsgId.
 */
#include "localqm/copied_in.h"

#include <array>
#include <string>

namespace cap::localqm {
namespace {

// Writes the lowest `bytes` bytes of v, least significant first; higher bits are dropped, so a
// 4-byte write keeps a device's low 32 bits.
void putLittleEndian(std::uint8_t* at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void blank(Mqmd& d, const FieldRow& f) {
  for (std::uint32_t i = 0; i < f.width; ++i) d[f.offset + i] = ' ';
}

// Only the two lowest decimal digits are written, so callers pass values from 0 up.
void twoDigits(char* at, std::int64_t v) {
  at[0] = static_cast<char>('0' + v / 10 % 10);
  at[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

PutStamp putStampOf(std::int64_t nanoseconds) {
  std::int64_t seconds = nanoseconds / 1000000000;
  std::int64_t rest = nanoseconds % 1000000000;
  // Floors toward the earlier second: -1 ns gives seconds -1 and rest 999999999.
  if (rest < 0) {
    --seconds;
    rest += 1000000000;
  }
  std::int64_t days = seconds / 86400;
  std::int64_t inDay = seconds % 86400;
  // Seconds -1 gives days -1 and inDay 86399, so 23:59:59 on the day before the epoch.
  if (inDay < 0) {
    --days;
    inDay += 86400;
  }
  // The civil date of a day count from 1970-01-01 (proleptic Gregorian).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // Keeps twoDigits from ever getting a negative year.
  if (year < 0) year = 0;
  PutStamp s;
  twoDigits(s.date, year / 100);
  twoDigits(s.date + 2, year % 100);
  twoDigits(s.date + 4, month);
  twoDigits(s.date + 6, day);
  twoDigits(s.time, inDay / 3600);
  twoDigits(s.time + 2, inDay / 60 % 60);
  twoDigits(s.time + 4, inDay % 60);
  // Hundredths of a second: a rest of 123456789 ns gives 12.
  twoDigits(s.time + 6, rest / 10000000);
  return s;
}

Mqmd copiedInDescriptor(const platform::FileInfo& file) {
  Mqmd d = defaultDescriptor();
  mdSetInt(d, md::Version, 2);
  mdSetInt(d, md::Priority, 0);
  mdSetInt(d, md::Persistence, 0);
  mdSetInt(d, md::CodedCharSetId, 1208);
  mdSetInt(d, md::Encoding, 546);
  mdSetInt(d, md::PutApplType, 0);
  for (const FieldRow* f : {&mdField("ReplyToQ"), &mdField("ReplyToQMgr"), &mdField("UserIdentifier"),
                            &mdField("ApplIdentityData"), &mdField("PutApplName"), &mdField("ApplOriginData")})
    blank(d, *f);
  PutStamp stamp = putStampOf(file.modificationNanoseconds);
  mdSetChars(d, md::PutDate, std::string(stamp.date, 8));
  mdSetChars(d, md::PutTime, std::string(stamp.time, 8));
  // Bytes past the prefix start at zero and are all overwritten below.
  std::array<std::uint8_t, 24> id = {'L', 'Q', 'F', 0};
  putLittleEndian(id.data() + 4, file.identity.device, 4);
  putLittleEndian(id.data() + 8, file.identity.inode, 8);
  putLittleEndian(id.data() + 16, static_cast<std::uint64_t>(file.modificationNanoseconds), 8);
  mdSetBytes(d, md::MsgId, ByteView(id.data(), id.size()));
  return d;
}

}  // namespace cap::localqm
