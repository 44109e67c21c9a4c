// The hex dump of a message's bytes, in the canonical layout of `hexdump
// -C`: per 16 bytes a line with the offset as 8 hexadecimal digits, two
// blanks, the bytes as two lower-case hexadecimal digits each (a blank
// behind each, one more between the two groups of eight), then "|", the
// bytes as characters (0x20-0x7E as they are, every other byte as "."),
// and "|". A short last line keeps the "|" in its column. Every line is
// written (repeated lines are not folded into "*"); the dump ends with a
// line that holds only the offset behind the last byte, so an empty view
// dumps as "00000000\n".
#pragma once

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// Writes the dump of `bytes` to `out`, a bounded piece at a time.
void writeHexDump(Sink& out, ByteView bytes);

}  // namespace cap
