// Fuzz harness: the XML pretty printer and the MQRFH printer on any text.
//
// Input: one selector byte, then the bytes.
//   bit 0  the MQRFH printer: the bytes are a header that runs to the end of
//          the message; its length and byte order are checked first,
//          exactly as the dispatcher does, and a header the check refuses
//          is not printed. Otherwise printXML.
//   bit 1  the detailed option (the MQRFH printer prints only with it)
//
// Output bound: 4 KiB + 260 bytes per input byte.
//   - printXML: two leading spaces and a closing line break; then per byte
//     at most a line break, 256 spaces of indentation (the cap) and the
//     byte itself, 258 bytes.
//   - printRFH: the fixed fields (under 1 KB); version 1 prints a field line
//     per two tokens (a pair "a b " of 4 bytes prints one line of under 70
//     bytes); version 2 prints, per 4-byte length word, two field lines and
//     a quoted text (under 160 bytes), and XML items by printXML's rule.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "mq/mq_headers.h"
#include "mq/rfh_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool rfh = (data[0] & 1) != 0;
  const bool detailed = (data[0] & 2) != 0;
  const std::uint64_t bound = 4096 + 260 * std::uint64_t{size};
  cap::fuzz::runTwice(size, bound, detailed, [&](const cap::Report& report) {
    // A copy exactly as long as the text, so any read past it is caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const cap::ByteView text(bytes.data(), bytes.size());
    if (!rfh) {
      cap::printXML(report, text);
    } else if (const cap::HeaderShape shape = cap::checkRfh(text); shape.length != 0) {
      cap::printRFH(report, text, shape.order);
    }
  });
  return 0;
}
