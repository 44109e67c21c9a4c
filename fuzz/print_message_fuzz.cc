// Fuzz harness: the detailed report of a capture file, as capview and siphon
// make it.
//
// Input: one selector byte, then the capture file's bytes.
//   bit 0  the detailed option (-d)
//   bit 1  the message has no descriptor (siphon -x); otherwise the file is
//          split as capview splits it: its own MQMD when it begins with "MD"
//          and holds one, else the default descriptor
//   bit 2  the body as text behind the report (--body)
//   bit 3  the hex dump of the body behind the report (--hex)
//   bit 4  the body shown in its character set (--convert); bits 5 and 6
//          choose the set: the message's, 500 (EBCDIC), 1200 (UTF-16) or
//          1141 (EBCDIC with the euro sign)
//
// The definitions of samples/definitions (copied next to the harness) are
// there for the IDoc engine. Each run gets a fresh definition store, so what
// an input does never depends on the inputs run before it, and a finding
// reproduces on its own input.
//
// Output bound: 64 KiB + 200 x (the program directory's length + 300) +
// 330 bytes per input byte, over all three streams.
//   - Per byte, the worst formatters are the point-of-sale log (an empty
//     record, three bytes, reads as type 00 and prints 20 field lines, 949
//     bytes: 316 bytes a byte) and the XML printer (a "<" is a new line, at
//     most 256 spaces of indentation and the "<": 258 bytes). MQRFH
//     name/value items print two field lines and a quoted text per 4-byte
//     length word (34 bytes a byte measured).
//   - Once per message: the MQMD dump (about 3 KB), the MQRFH, MQIIH,
//     MQSAPH, IMS and commarea layouts (a few KB each), the IDoc control
//     record and, on a failed lookup, the versioned fallback's "Unable to
//     open" lines (at most 100 names, two paths each, each the program
//     directory plus at most 255 + 40 bytes).
//   - --body adds the body and a line end; --hex 79 bytes per 16 bytes of
//     body and a 9-byte offset line: together less than 6 bytes a byte and
//     the 64 KiB constant, within the 330 bytes a byte above.
//   - The IDoc data records print the fields of a sample definition (fixed)
//     per record of at least 1000 bytes.
//   - --convert writes each byte of the report stream as at most three
//     bytes of UTF-8 (a character of a single-byte set, or "?" for a
//     sequence that does not convert; UTF-16 and the double-byte sets
//     take at least two bytes a character of at most three): three times
//     the bound above.
#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "dispatch/dispatch.h"
#include "fuzz/fuzz_check.h"
#include "idoc/definition_store.h"
#include "mq/mqmd.h"
#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string programDirectory = cap::platform::programDirectory();
  const bool detailed = (data[0] & 1) != 0;
  const bool noDescriptor = (data[0] & 2) != 0;
  constexpr std::int32_t kConvertFrom[] = {0, 500, 1200, 1141};
  const bool convert = (data[0] & 16) != 0;
  const cap::BodyDisplay show{(data[0] & 4) != 0, (data[0] & 8) != 0, convert, kConvertFrom[(data[0] >> 5) & 3]};
  const std::uint64_t bound =
      (convert ? 3 : 1) * (64 * 1024 + 200 * (programDirectory.size() + 300) + 330 * std::uint64_t{size});

  cap::fuzz::runTwice(size, bound, detailed, [&](const cap::Report& report) {
    cap::DefinitionStore definitions(programDirectory, std::chrono::milliseconds(0));
    // A copy exactly as long as the file, so any read past the end is
    // caught.
    std::vector<std::uint8_t> file(data + 1, data + size);
    cap::MutableBytes bytes(file.data(), file.size());
    if (noDescriptor) {
      cap::printMessage(report, definitions, nullptr, bytes, show);
    } else {
      cap::CaptureParts parts = cap::splitCapture(bytes);
      cap::printMessage(report, definitions, &parts.md, parts.body, show);
    }
  });
  return 0;
}
