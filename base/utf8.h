// UTF-8 as the Unicode standard defines it well-formed: no overlong form,
// no surrogate, nothing above U+10FFFF. The one reader of sequences for
// the terminal filter, the display conversion and the JSON writer.
#pragma once

#include <cstddef>

#include "base/byte_view.h"

namespace cap::utf8 {

// What sequenceAt answers for bytes that begin no well-formed sequence,
// and for the start of one that the end of the bytes cuts off.
inline constexpr std::size_t kIllFormed = 0;
inline constexpr std::size_t kCut = static_cast<std::size_t>(-1);

// The length of the well-formed sequence that begins at `at` (1 for an
// ASCII byte); kIllFormed or kCut when there is none.
std::size_t sequenceAt(ByteView v, std::size_t at);

}  // namespace cap::utf8
