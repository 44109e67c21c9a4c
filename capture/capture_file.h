// Capture files: one MQ message each, the 364-byte MQMD (unless left out)
// followed by the body, nothing else. A file whose first two bytes are "MD"
// begins with a descriptor.
//
// OFFSET              LENGTH        CONTENT
// 0                   364           the MQMD, byte for byte (when present)
// 364, or 0 without   rest of file  the message body, byte for byte
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "base/report.h"
#include "mq/mqmd.h"
#include "platform/durable.h"

namespace cap {

// A capture file's bytes split into its descriptor and its body. A file
// whose first two bytes are "MD" and that holds at least a whole descriptor
// begins with one; any other file (a shorter one beginning with "MD"
// included) is a body alone.
struct CaptureParts {
  bool hasDescriptor = false;
  Mqmd md{};          // the file's descriptor, or the default descriptor
  MutableBytes body;  // the rest of the file, viewed in place
};
CaptureParts splitCapture(MutableBytes file);

// The naming state of generated capture files, one per process: the tag
// (process id modulo 999, set by the first captureMessage call) and the
// sequence number of the next file.
struct CaptureNaming {
  std::string tag;
  std::int64_t sequence = 0;
};

// The next generated capture file name "<tag>-<nnnn>.CAP" (the sequence
// number at least four digits), setting the tag on first use; the
// sequence moves on by one.
std::string nextCaptureName(CaptureNaming& naming);

struct CaptureResult {
  bool attempted = false;  // a file was to be written (false: message dropped)
  bool written = false;    // every byte was written and the file closed
  std::string path;
  std::string error;  // why not, when attempted and not written
};

// Writes the message into `directory` under a generated name
// "<dir>/<tag>-<nnnn>.CAP" ("." for an empty directory); without a
// directory the message is dropped and nothing is written or printed. A
// name that is taken is never overwritten: the next sequence number is
// tried. The file is complete and closed on return but not yet synced to
// the disk (the caller syncs the directory once for a batch of files).
CaptureResult captureMessage(CaptureNaming& naming, Sink& console, const Mqmd* md, ByteView body,
                             const std::string* directory);

// Writes the message under `path`, replacing a file of that name through a
// temporary file and a rename (a failure leaves the old file as it was),
// synced to the disk with its directory. Prints the path on `console` once
// the file is written.
CaptureResult writeCaptureFile(Sink& console, const Mqmd* md, ByteView body, const std::string& path);

// The file time that a capture file of this descriptor carries: its put
// date and time (UTC), or none when they are not a valid calendar time.
std::optional<platform::FileTime> captureFileTime(const Mqmd* md);

// A calendar time read from PutDate/PutTime.
struct CalendarTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The put time of a descriptor; none when PutDate or PutTime does not begin
// with a digit.
std::optional<CalendarTime> putTimeOf(const Mqmd& md);
// 1601 <= year <= 30827, a real day of a real month, hour <= 23,
// minute <= 59, second <= 59, millisecond <= 999.
bool isValidCalendarTime(const CalendarTime& t);
// Seconds since 1970-01-01 00:00:00 UTC.
std::int64_t secondsSinceEpoch(const CalendarTime& t);

}  // namespace cap
