// The reader of ".parser" definition files.
//
// A definition file is line-oriented text in the keyword format in which SAP
// systems export IDoc record-type descriptions: each line is a keyword and a
// value, and BEGIN_... / END_... lines nest into blocks:
//
//   BEGIN_SEGMENT_SECTION                     file level
//     BEGIN_IDOC ORDERS05                     section level: one IdocDef
//       BEGIN_GROUP 1                         IDoc level: groups, segments
//         LEVEL / STATUS / LOOPMIN / LOOPMAX  group level (nests)
//         BEGIN_SEGMENT E2EDKA1003
//           TEXT / STATUS / ... BEGIN_FIELDS  segment level
//             NAME / TEXT / TYPE / LENGTH     fields level
//
// Each level knows its own keywords (one table per level below); any other
// keyword is skipped. Blank lines and comment lines are skipped everywhere.
// The end of the text closes every open block exactly as its END line would.
// Every IDoc definition is complete when its block ends; the reader returns
// the completed definitions in file order, and the caller (the definition
// store) keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "idoc/idoc_model.h"

namespace cap {

// Lines are read in pieces of at most this many characters; the rest of a
// longer line is read as a line of its own.
constexpr std::size_t kLinePieceMax = 4095;

// One line split into its keyword (the first word) and its value (the rest,
// which may hold blanks and equals signs). Keyword and value may be
// separated by any mix of spaces, tabs and equals signs; the value ends at
// the line end and loses its trailing spaces. A comment line (keyword
// beginning with "*", "#", "/" or "-") and a blank line have an empty
// keyword. Both parts view the line they were split from.
struct KeywordLine {
  std::string_view keyword;
  std::string_view value;
};
KeywordLine splitLine(std::string_view line);

// A number as definition files write it ("000010", "  -5"): leading blanks
// and a sign, then decimal digits up to the first other character; no digits
// read as 0. Values outside 32 bits are clamped to the nearest limit.
std::int32_t definitionNumber(std::string_view value);

// What one definition file held: its completed definitions in file order
// (also those completed before a failure stopped the reader) and the number
// of lines read.
struct ParsedDefinitions {
  std::vector<std::unique_ptr<IdocDef>> definitions;
  std::int64_t lines = 0;
};

// Reads the text of one definition file. `linesBefore` is the number of
// definition-file lines the process read before this file; trace notes
// name a line by its number in that running count. Trace notes go through
// the engine's log; the file level's notice about an unknown keyword goes to
// standard output.
ParsedDefinitions readParserFile(ParseContext& ctx, std::string_view text, std::int64_t linesBefore);

class ParserFileReader {
 public:
  ParserFileReader(ParseContext& ctx, std::string_view text, std::int64_t linesBefore);
  ParsedDefinitions read();

 private:
  bool nextLine();
  void traceUnknown() const;
  void readSection();
  void readIdoc(IdocDef& idoc);
  void readGroup(NodeDef& group, int depth);
  void beginChild(NodeDef& child, int depth);
  void readSegment(NodeDef& segment);
  void readFields(NodeDef& segment);

  ParseContext& ctx_;
  ParsedDefinitions parsed_;
  std::int64_t linesBefore_ = 0;
  std::string_view rest_;  // the text not yet read
  std::string_view line_;  // the current line piece, as read
  KeywordLine split_;      // the current line, split
};

}  // namespace cap
