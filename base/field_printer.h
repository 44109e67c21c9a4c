// Field lines: the common look of every detailed report.
//
// A field line puts a name at column 2 and a value at column 20, cut at
// column 45 with a suffix behind it (printField), or a value at column 35
// with a description at column 50, cut at column 78 (printFieldText). A line
// whose value is all spaces is left out unless the report is detailed. A
// width of 0 or less makes a heading line: the name from column 0, never
// left out.
//
// Values are fixed-width fields of a message: a view and a width. Bytes that
// the width covers past the end of the view read as zero bytes, so a field
// cut short by the end of the message shows what it has and counts as not
// blank.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

void printField(const Report& r, std::string_view name, int width, ByteView value, std::string_view suffix);
// A converted value (a number made text): its own length is the width.
void printFieldValue(const Report& r, std::string_view name, std::string_view value, std::string_view suffix);
// A heading line: the name from column 0 and the suffix at column 45.
void printHeading(const Report& r, std::string_view name, std::string_view suffix = {});
void printFieldText(const Report& r, std::string_view name, int width, ByteView value, std::string_view description);
void printLine(const Report& r, std::string_view text);

// True when one of the first `width` bytes is not a space (0x20); a zero byte
// counts as not a space. False for a width of 0 or less.
bool isNonBlank(ByteView field, int width);
// The field without its leading and trailing spaces, as a text that ends at
// the field's first zero byte.
std::string copyTrimmed(ByteView field, int width);
// The first `limit` bytes of `bytes` (fewer when it is shorter), each zero
// byte shown as a space: how the reports show the start of something they
// do not know (an unknown message type or tag, the MQMD dump's body
// preview).
std::string previewText(ByteView bytes, std::size_t limit);
// What the reports show of a body they preview: the MQMD dump's header
// line and the line of a body of no known kind.
inline constexpr std::size_t kPreviewLength = 50;

}  // namespace cap
