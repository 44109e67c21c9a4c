// The capture-file writers.
#include "capture/capture_file.h"

#include "platform/process.h"

namespace cap {

CaptureParts splitCapture(MutableBytes file) {
  CaptureParts parts;
  parts.hasDescriptor = file.view().startsWith("MD") && file.size() >= kMqmdLength;
  parts.md = parts.hasDescriptor ? descriptorFrom(file.view()) : defaultDescriptor();
  // The body is a sub-view of the caller's buffer past the descriptor, so it is valid only while
  // that buffer lives; with no descriptor it is the whole file.
  parts.body = parts.hasDescriptor ? file.sub(kMqmdLength) : file;
  return parts;
}
namespace {

// Tags run from 0 to 998, so a tag has at most three digits.
constexpr int kTagModulus = 999;

// A slice read as a decimal number: leading white space skipped, reading
// stops at the first character that is not a digit, no digits give 0.
int sliceNumber(ByteView slice) {
  std::size_t i = 0;
  while (i < slice.size() && (slice.at(i) == ' ' || (slice.at(i) >= '\t' && slice.at(i) <= '\r'))) ++i;
  int v = 0;
  // Slices here are at most four bytes, so v stays far below int overflow; "x2" gives 0 and " 7"
  // gives 7.
  for (; i < slice.size() && slice.at(i) >= '0' && slice.at(i) <= '9'; ++i) v = v * 10 + (slice.at(i) - '0');
  return v;
}

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12. isValidCalendarTime checks the month before calling this, so kDays is never
  // indexed out of range from there.
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<CalendarTime> putTimeOf(const Mqmd& md) {
  ByteView date = mdBytes(md, md::PutDate);
  ByteView time = mdBytes(md, md::PutTime);
  // Only the first byte of each field is checked. Later non-digits just cut a slice short, so
  // "2001 7x2" still yields a time (day 0) that isValidCalendarTime then rejects.
  if (!isDigit(date.at(0)) || !isDigit(time.at(0))) return std::nullopt;
  CalendarTime t;
  t.year = sliceNumber(date.sub(0, 4));
  t.month = sliceNumber(date.sub(4, 2));
  t.day = sliceNumber(date.sub(6, 2));
  t.hour = sliceNumber(time.sub(0, 2));
  t.minute = sliceNumber(time.sub(2, 2));
  t.second = sliceNumber(time.sub(4, 2));
  // The last two PutTime digits go into millisecond as read: "13454512" gives 12.
  t.millisecond = sliceNumber(time.sub(6, 2));
  return t;
}

bool isValidCalendarTime(const CalendarTime& t) {
  // The && chain tests month 1 to 12 before daysInMonth uses it, so the order of these checks
  // matters.
  return t.year >= 1601 && t.year <= 30827 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

std::int64_t secondsSinceEpoch(const CalendarTime& t) {
  // Days from the civil date (proleptic Gregorian calendar).
  std::int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  // Years are counted from March so that 29 February falls at the end of a year. era is the
  // 400-year cycle of 146097 days, floored for negative years.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (t.month + 9) % 12;
  // mp counts months from March (March is 0, January is 10), and doy is the day within that
  // March-based year.
  std::int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 days separate the March-based day zero from 1970-01-01. For 1970-01-01: y=1969, era=4,
  // yoe=369, mp=10, doy=306, doe=135080, days=584388+135080-719468=0.
  std::int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::optional<platform::FileTime> captureFileTime(const Mqmd* md) {
  if (!md) return std::nullopt;
  std::optional<CalendarTime> t = putTimeOf(*md);
  if (!t || !isValidCalendarTime(*t)) return std::nullopt;
  // The cast makes the nanosecond product 64-bit; a millisecond of 12 gives 12000000.
  return platform::FileTime{secondsSinceEpoch(*t), static_cast<std::int64_t>(t->millisecond) * 1000000};
}

CaptureResult writeCaptureFile(Sink& console, const Mqmd* md, ByteView body, const std::string& path) {
  CaptureResult result;
  result.attempted = true;
  result.path = path;
  // With no descriptor an empty view is written ahead of the body, so the file is the body alone.
  ByteView descriptor = md ? mdView(*md) : ByteView();
  platform::Status s = platform::replaceFile(path, {descriptor, body}, captureFileTime(md));
  if (!s.ok()) {
    result.error = s.text();
    return result;
  }
  result.written = true;
  // The path is printed only after the file is written, so a failed write leaves the console
  // untouched.
  console.write(path);
  console.write("\n");
  return result;
}

std::string nextCaptureName(CaptureNaming& naming) {
  if (naming.tag.empty()) naming.tag = format("%d", platform::processId() % kTagModulus);
  // The post-increment names the file with the current number and then moves on. %04lld pads to
  // four digits but does not cut, so 10000 gives "-10000".
  return format("%s-%04lld.CAP", naming.tag.c_str(), static_cast<long long>(naming.sequence++));
}

CaptureResult captureMessage(CaptureNaming& naming, Sink& console, const Mqmd* md, ByteView body,
                             const std::string* directory) {
  // The tag is set before the directory check, so even a dropped message fixes the tag for later
  // names.
  if (naming.tag.empty()) naming.tag = format("%d", platform::processId() % kTagModulus);
  // A dropped message returns attempted false and leaves the sequence as it was.
  if (!directory) return CaptureResult();
  const std::string dir = directory->empty() ? std::string(".") : *directory;
  ByteView descriptor = md ? mdView(*md) : ByteView();
  const std::optional<platform::FileTime> times = captureFileTime(md);
  CaptureResult result;
  result.attempted = true;
  // A name that is taken (an earlier run with the same tag, or another
  // process) is left alone and the next number tried. The bound only stops
  // a file system that claims every name is taken.
  for (int attempt = 0; attempt < 1000000; ++attempt) {
    result.path = dir + "/" + nextCaptureName(naming);
    platform::Status s = platform::writeNewFile(result.path, {descriptor, body}, times);
    // Each taken name has already consumed a sequence number, so a skipped name is never retried
    // in this run.
    if (s.alreadyExists()) continue;
    // Any other failure ends the loop at once with nothing printed, and later numbers are not
    // tried.
    if (!s.ok()) {
      result.error = s.text();
      return result;
    }
    result.written = true;
    console.write(result.path);
    console.write("\n");
    return result;
  }
  result.error = "every file name is taken";
  return result;
}

}  // namespace cap
