// The reader of ".parser" definition files: line splitting, numbers, and one
// keyword table per block level.
#include "idoc/parser_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace cap {
namespace {

// What a keyword does at the level where it is known.
enum class Op : std::uint8_t {
  Unknown,
  Ignore,  // accepted and ignored
  BeginSection,
  EndSection,
  BeginIdoc,
  EndIdoc,
  BeginGroup,
  EndGroup,
  BeginSegment,
  EndSegment,
  BeginFields,
  EndFields,
  Name,
  Text,
  Type,
  Length,
  Level,
  Status,
  LoopMin,
  LoopMax,
  Nulls,
  NoNulls,
  Trim,
  NoTrim,
};

struct Keyword {
  std::string_view word;
  Op op;
};

// Keywords are compared case-sensitively.
constexpr Keyword kFileKeywords[] = {
    {"BEGIN_SEGMENT_SECTION", Op::BeginSection},
};

constexpr Keyword kSectionKeywords[] = {
    {"BEGIN_IDOC", Op::BeginIdoc},
    {"END_SEGMENT_SECTION", Op::EndSection},
};

constexpr Keyword kIdocKeywords[] = {
    {"BEGIN_GROUP", Op::BeginGroup},
    {"BEGIN_SEGMENT", Op::BeginSegment},
    {"NULLS", Op::Nulls},
    // clang-format off
    {"NONULLS", Op::NoNulls},        {"TRIM", Op::Trim},                  {"NOTRIM", Op::NoTrim},
    {"END_IDOC", Op::EndIdoc},
    // clang-format on
};

// TEXT is not known here: groups have no description.
constexpr Keyword kGroupKeywords[] = {
    {"BEGIN_GROUP", Op::BeginGroup},
    {"BEGIN_SEGMENT", Op::BeginSegment},
    {"LEVEL", Op::Level},
    // clang-format off
    {"STATUS", Op::Status},          {"LOOPMIN", Op::LoopMin},            {"LOOPMAX", Op::LoopMax},
    {"NULLS", Op::Nulls},            {"NONULLS", Op::NoNulls},            {"TRIM", Op::Trim},
    {"NOTRIM", Op::NoTrim},          {"END_GROUP", Op::EndGroup},
    // clang-format on
};

// Segments do not nest: BEGIN_SEGMENT and BEGIN_GROUP are unknown here.
constexpr Keyword kSegmentKeywords[] = {
    // clang-format off
    {"BEGIN_FIELDS", Op::BeginFields}, {"TEXT", Op::Text},      {"LEVEL", Op::Level},
    {"STATUS", Op::Status},            {"LOOPMIN", Op::LoopMin}, {"LOOPMAX", Op::LoopMax},
    {"NULLS", Op::Nulls},              {"NONULLS", Op::NoNulls}, {"TRIM", Op::Trim},
    {"NOTRIM", Op::NoTrim},            {"SEGMENTTYPE", Op::Ignore}, {"END_SEGMENT", Op::EndSegment},
    // clang-format on
};

constexpr Keyword kFieldKeywords[] = {
    // clang-format off
    {"NAME", Op::Name},           {"TEXT", Op::Text},           {"TYPE", Op::Type},
    {"LENGTH", Op::Length},       {"NULLS", Op::Nulls},         {"NONULLS", Op::NoNulls},
    {"TRIM", Op::Trim},           {"NOTRIM", Op::NoTrim},       {"FIELD_POS", Op::Ignore},
    {"BYTE_FIRST", Op::Ignore},   {"BYTE_LAST", Op::Ignore},    {"VALUE", Op::Ignore},
    {"VALUE_TEXT", Op::Ignore},   {"VALUE_RANGE", Op::Ignore},  {"END_FIELDS", Op::EndFields},
    // clang-format on
};

template <std::size_t N>
Op lookup(const Keyword (&table)[N], std::string_view keyword) {
  for (const Keyword& k : table) {
    if (k.word == keyword) return k.op;
  }
  return Op::Unknown;
}

// Groups nested deeper than this in a file are not nested further: their
// BEGIN line is read as an unknown keyword of the enclosing group. This
// keeps a hostile file from exhausting the stack; IDoc hierarchies have at
// most 99 levels.
constexpr int kMaxNesting = 1000;

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '='; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Names and descriptions keep at most 255 characters.
std::string definitionText(std::string_view value) { return std::string(value.substr(0, kDefinitionTextMax)); }

// "MANDATORY" in any letter case, and nothing else.
bool isMandatoryWord(std::string_view value) {
  constexpr std::string_view kMandatory = "MANDATORY";
  if (value.size() != kMandatory.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kMandatory[i]) return false;
  }
  return true;
}

std::int32_t withFlag(std::int32_t flags, Op op) {
  switch (op) {
    case Op::Nulls:
      return flags & ~kFlagNoNulls;
    case Op::NoNulls:
      return flags | kFlagNoNulls;
    case Op::Trim:
      return flags | kFlagTrim;
    case Op::NoTrim:
      return flags & ~kFlagTrim;
    default:
      return flags;
  }
}

bool isFlagOp(Op op) { return op == Op::Nulls || op == Op::NoNulls || op == Op::Trim || op == Op::NoTrim; }

// LEVEL, STATUS, LOOPMIN, LOOPMAX and the flags, shared by groups and
// segments. Returns whether `op` was one of them.
bool setNodeAttribute(NodeDef& node, Op op, std::string_view value) {
  switch (op) {
    case Op::Level:
      node.level = definitionNumber(value);
      return true;
    case Op::Status:
      node.optional = isMandatoryWord(value) ? 0 : 1;
      return true;
    case Op::LoopMin:
      node.loopMin = definitionNumber(value);
      return true;
    case Op::LoopMax:
      node.loopMax = definitionNumber(value);
      return true;
    default:
      if (!isFlagOp(op)) return false;
      node.flags = withFlag(node.flags, op);
      return true;
  }
}

int traceLength(std::string_view s) { return static_cast<int>(s.size()); }

}  // namespace

KeywordLine splitLine(std::string_view line) {
  // A zero byte ends the line as much as its end does.
  line = line.substr(0, line.find('\0'));
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n && isSeparator(line[i])) ++i;
  const std::size_t keywordStart = i;
  while (i < n && !isSeparator(line[i])) ++i;
  KeywordLine out;
  out.keyword = line.substr(keywordStart, i - keywordStart);
  while (i < n && isSeparator(line[i])) ++i;
  const std::size_t valueStart = i;
  while (i < n && !isLineEnd(line[i])) ++i;
  std::size_t valueEnd = i;
  while (valueEnd > valueStart && line[valueEnd - 1] == ' ') --valueEnd;  // tabs stay
  out.value = line.substr(valueStart, valueEnd - valueStart);
  if (!out.keyword.empty()) {
    const char c = out.keyword.front();
    if (c == '*' || c == '#' || c == '/' || c == '-') out.keyword = {};
  }
  return out;
}

std::int32_t definitionNumber(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && isBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // The magnitude saturates just past the 32-bit range, so no digit string
  // can overflow it.
  constexpr std::int64_t kCap = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; i < value.size() && isDigit(value[i]); ++i) {
    magnitude = magnitude * 10 + (value[i] - '0');
    if (magnitude > kCap) magnitude = kCap;
  }
  if (negative) return magnitude >= std::int64_t{2147483648} ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

ParsedDefinitions readParserFile(ParseContext& ctx, std::string_view text, std::int64_t linesBefore) {
  return ParserFileReader(ctx, text, linesBefore).read();
}

ParserFileReader::ParserFileReader(ParseContext& ctx, std::string_view text, std::int64_t linesBefore)
    : ctx_(ctx), linesBefore_(linesBefore), rest_(text) {}

bool ParserFileReader::nextLine() {
  if (rest_.empty()) return false;
  // A piece ends behind its line feed or after kLinePieceMax characters.
  std::size_t take = rest_.size() < kLinePieceMax ? rest_.size() : kLinePieceMax;
  const std::size_t lineFeed = rest_.substr(0, take).find('\n');
  if (lineFeed != std::string_view::npos) take = lineFeed + 1;
  line_ = rest_.substr(0, take);
  rest_.remove_prefix(take);
  line_ = line_.substr(0, line_.find('\0'));  // the line's text ends at a zero byte
  ++parsed_.lines;
  split_ = splitLine(line_);
  return true;
}

void ParserFileReader::traceUnknown() const {
  engineLog(ctx_, kLogTrace, "Unexspected token '%.*s'\n", traceLength(split_.keyword), split_.keyword.data());
}

ParsedDefinitions ParserFileReader::read() {
  while (ctx_.error == 0 && nextLine()) {
    if (split_.keyword.empty()) continue;
    if (lookup(kFileKeywords, split_.keyword) == Op::BeginSection) {
      readSection();
    } else if (ctx_.report) {
      // Always written, outside the engine's log: it is the one sign that a
      // file holds something this reader does not know.
      ctx_.report->consolef("Unexspected token '%.*s'\n", traceLength(split_.keyword), split_.keyword.data());
    }
  }
  return std::move(parsed_);
}

void ParserFileReader::readSection() {
  while (ctx_.error == 0 && nextLine()) {
    if (split_.keyword.empty()) continue;
    switch (lookup(kSectionKeywords, split_.keyword)) {
      case Op::BeginIdoc: {
        auto idoc = std::make_unique<IdocDef>();
        idoc->name = definitionText(split_.value);
        readIdoc(*idoc);
        parsed_.definitions.push_back(std::move(idoc));
        break;
      }
      case Op::EndSection:
        return;
      default:
        traceUnknown();
        break;
    }
  }
}

void ParserFileReader::beginChild(NodeDef& child, int depth) {
  child.name = definitionText(split_.value);
  if (child.isGroup()) {
    readGroup(child, depth + 1);
  } else {
    readSegment(child);
  }
}

void ParserFileReader::readIdoc(IdocDef& idoc) {
  while (ctx_.error == 0 && nextLine()) {
    if (split_.keyword.empty()) continue;
    const Op op = lookup(kIdocKeywords, split_.keyword);
    switch (op) {
      case Op::BeginGroup:
      case Op::BeginSegment: {
        NodeDef child;
        child.kind = op == Op::BeginGroup ? NodeDef::Group : NodeDef::Segment;
        child.flags = idoc.flags;  // the flags as they stand when the child begins
        beginChild(child, 0);
        idoc.children.push_back(std::move(child));
        break;
      }
      case Op::EndIdoc:
        return;
      default:
        if (isFlagOp(op)) {
          idoc.flags = withFlag(idoc.flags, op);
        } else {
          traceUnknown();
        }
        break;
    }
  }
}

void ParserFileReader::readGroup(NodeDef& group, int depth) {
  while (ctx_.error == 0 && nextLine()) {
    if (split_.keyword.empty()) continue;
    const Op op = lookup(kGroupKeywords, split_.keyword);
    switch (op) {
      case Op::BeginGroup:
      case Op::BeginSegment: {
        if (depth >= kMaxNesting) {
          traceUnknown();
          break;
        }
        NodeDef child;
        child.kind = op == Op::BeginGroup ? NodeDef::Group : NodeDef::Segment;
        child.flags = group.flags;
        // A group is known by its first child: it takes the child's name
        // the moment the child begins.
        if (group.children.empty()) group.name = definitionText(split_.value);
        beginChild(child, depth);
        group.children.push_back(std::move(child));
        break;
      }
      case Op::EndGroup:
        return;
      default:
        if (!setNodeAttribute(group, op, split_.value)) traceUnknown();
        break;
    }
  }
}

void ParserFileReader::readSegment(NodeDef& segment) {
  while (ctx_.error == 0 && nextLine()) {
    if (split_.keyword.empty()) continue;
    const Op op = lookup(kSegmentKeywords, split_.keyword);
    switch (op) {
      case Op::BeginFields:
        readFields(segment);
        break;
      case Op::Text:
        segment.text = definitionText(split_.value);
        break;
      case Op::Ignore:
        break;
      case Op::EndSegment:
        return;
      default:
        if (!setNodeAttribute(segment, op, split_.value)) traceUnknown();
        break;
    }
  }
}

void ParserFileReader::readFields(NodeDef& segment) {
  // The field being read; it joins the segment at the next NAME, at
  // END_FIELDS or at the end of the text. Lines before the first NAME have
  // no field to act on.
  FieldDef field;
  bool open = false;
  auto finishField = [&] {
    if (open) segment.fields.push_back(std::move(field));
    field = FieldDef();
    open = false;
  };
  while (ctx_.error == 0 && nextLine()) {
    if (split_.keyword.empty()) continue;
    const Op op = lookup(kFieldKeywords, split_.keyword);
    switch (op) {
      case Op::Name:
        finishField();
        open = true;
        field.name = definitionText(split_.value);
        field.flags = segment.flags;
        break;
      case Op::Text:
        if (open) field.text = definitionText(split_.value);
        break;
      case Op::Type:
        if (open) field.typeFlag = isMandatoryWord(split_.value) ? 0 : 1;
        break;
      case Op::Length:
        if (open) field.length = definitionNumber(split_.value);
        break;
      case Op::Nulls:
      case Op::NoNulls:
      case Op::Trim:
      case Op::NoTrim:
        if (open) field.flags = withFlag(field.flags, op);
        break;
      case Op::Ignore:
        break;
      case Op::EndFields:
        finishField();
        return;
      default:
        // The line as read, with its line end, and the process's line count.
        engineLog(ctx_, kLogTrace, "Unexspected function '%.*s' '%.*s' %d\n", traceLength(split_.keyword),
                  split_.keyword.data(), traceLength(line_), line_.data(),
                  static_cast<std::int32_t>(linesBefore_ + parsed_.lines));
        break;
    }
  }
  finishField();
}

}  // namespace cap
