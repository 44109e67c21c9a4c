// Fuzz harness: a ".parser" definition file read into a fresh definition
// store, then the IDoc engine on a message against those definitions.
//
// Input: one selector byte (bit 0: the detailed option), then the text of
// the definition file up to the first zero byte, then the message body.
// Without a zero byte the whole rest is the definition text and the body is
// empty. The store's directory does not exist, so every definition the
// engine finds comes from the input; a lookup that misses says "Unable to
// open" for the files it would have read.
//
// Output bound: 256 KiB + 64 bytes per input byte + 32 bytes per byte of
// definition text for every 1000 bytes of body (and once more for the
// control record and a record cut short).
//   - The loader writes one "Unexspected token" line per file-level line
//     (at most 20 bytes plus the line).
//   - The engine prints, per record, one line per segment and one per field
//     of the definitions it walks: a field line is at most 45 columns plus
//     the field's description, and takes at least a "NAME" line (5 bytes)
//     in the definition text, so per record the lines are at most about 10
//     bytes per byte of definition text (measured: 6 with "NAME x" fields). Every data record moves the cursor on by
//     1000 bytes or more, so the records are at most body/1000 + 2.
//     (This is not linear in the input: a short definition walked by many
//     records prints a lot, and a long definition walked by many records
//     prints more; both are bounded by what the definition text holds.)
//   - Once per message: the failure lines (paths up to 1999 bytes), the
//     versioned fallback's "Unable to open" lines (at most 100 names, two
//     paths of under 320 bytes each), the MQSAPH layout.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "idoc/definition_store.h"
#include "idoc/idoc_engine.h"
#include "idoc/parser_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool detailed = (data[0] & 1) != 0;
  const cap::ByteView input(data + 1, size - 1);
  std::size_t split = input.find(std::string_view("\0", 1));
  if (split == cap::ByteView::npos) split = input.size();
  const cap::ByteView text = input.sub(0, split);
  const cap::ByteView body = input.from(split + 1);
  const std::uint64_t records = body.size() / 1000 + 2;
  const std::uint64_t bound = 256 * 1024 + 64 * std::uint64_t{size} + 32 * text.size() * records;

  cap::fuzz::runTwice(size, bound, detailed, [&](const cap::Report& report) {
    cap::DefinitionStore store("/nonexistent-definition-directory/", std::chrono::milliseconds(0));
    cap::ParseContext ctx;
    ctx.report = &report;
    // The definition text and the body each get a copy exactly as long as
    // they are, so that a read past the end of either is caught.
    std::vector<char> definitions(text.chars().begin(), text.chars().end());
    cap::ParsedDefinitions parsed =
        cap::readParserFile(ctx, std::string_view(definitions.data(), definitions.size()), 0);
    for (auto& def : parsed.definitions) store.append(std::move(def));
    std::vector<std::uint8_t> message(body.size());
    body.copyTo(message.data(), message.size());
    cap::parseMessage(report, store, cap::ByteView(message.data(), message.size()));
  });
  return 0;
}
