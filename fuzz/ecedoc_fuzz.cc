// Fuzz harness: the ECEDOC detailed report and summary of any bytes.
//
// Input: one selector byte (bit 0: the detailed option), then the body. The
// body need not begin with "<ECEDOC>": both entry points must cope with any
// bytes. Each runs twice on a copy exactly as long as the body, and the
// harness checks that both runs wrote the same bytes and no more than the
// bound below.
//
// Output bound: 4 KiB + 8 bytes per body byte, for each entry point. The
// densest input we could construct is a run of user fields with a stated
// length of 0 ("<DATUSR>" and 18 bytes, 26 in all), which prints a heading
// line and three field lines in the detailed report: 199 bytes, 7.7 a byte.
// A PROLOG (30 bytes, 199 printed) and a tag line (8 bytes, 46 printed)
// come next. The constant covers the last record, which may be cut off by
// the end of the body and still prints all its field lines (at most 50,
// 2596 bytes), and the unknown-tag line. The summary writes less than one
// byte a byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/byte_view.h"
#include "base/report.h"
#include "records/ecedoc.h"

namespace {

[[noreturn]] void finding(const char* what, std::size_t in, std::size_t out) {
  std::fprintf(stderr, "FINDING: %s (input %zu bytes, output %zu bytes)\n", what, in, out);
  std::abort();
}

template <class Entry>
void runTwice(const std::vector<std::uint8_t>& body, bool detailed, Entry entry) {
  const std::uint64_t bound = 4096 + 8 * std::uint64_t{body.size()};
  std::string first;
  for (int run = 0; run < 2; ++run) {
    cap::StringSink out, console, error;
    cap::Report report(out, console, error);
    report.detailed = detailed;
    // A copy exactly as long as the body, so any read past it is caught.
    std::vector<std::uint8_t> copy = body;
    entry(report, cap::ByteView(copy.data(), copy.size()));
    std::string all = out.text + "\x1f" + console.text + "\x1f" + error.text;
    if (out.text.size() + console.text.size() + error.text.size() > bound)
      finding("output larger than its bound", body.size(), all.size());
    if (run == 0)
      first = std::move(all);
    else if (all != first)
      finding("the same input gave different output", body.size(), all.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool detailed = (data[0] & 1) != 0;
  const std::vector<std::uint8_t> body(data + 1, data + size);
  runTwice(body, detailed, [](const cap::Report& r, cap::ByteView v) { cap::formatECEDOC(r, v); });
  runTwice(body, detailed, [](const cap::Report& r, cap::ByteView v) { cap::summarizeECEDOC(r, v); });
  return 0;
}
