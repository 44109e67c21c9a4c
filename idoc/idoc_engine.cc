// The IDoc engine: prints an IDoc (an optional MQSAPH header, the control
// record, the data records) field by field, walking the data records
// against the tree of the IDoc type's definition, and reports the first
// violation of that definition with a numeric code on standard error.
//
// IDoc layout as the engine reads it (all records back to back):
//
//   part                 length
//   MQSAPH (optional)    its StrucLength; its Version picks the header prefix
//   control record       the field lengths of its definition ("EDI_DC40")
//   data record header   the field lengths of "EDI_DD" / "ICI_DD" + version;
//                        begins with the segment's name
//   segment data         always 1000 bytes, whatever the fields add up to
//
// Fields are found only by adding up the lengths of the fields before them.
// The walk is one forward pass: which segment comes next is decided by the
// definition's order and the name at the head of the next record.
//
// Every read of message bytes goes through the context's ByteView, so a
// record or field cut short by the end of the body shows what it has and
// nothing behind the body is read. The cursor only ever moves forward and
// never passes INT32_MAX.
#include "idoc/idoc_engine.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/field_printer.h"
#include "idoc/definition_store.h"
#include "mq/saph.h"

namespace cap {
namespace {

constexpr std::size_t kControlNameWidth = 8;  // "EDI_DC40", or "EDI_DC" and two blanks
constexpr std::size_t kRecordVersionOffset = 6;
constexpr std::size_t kRecordVersionWidth = 2;
constexpr std::size_t kMessageTypeMax = 255;
constexpr std::size_t kPathMax = 1999;
constexpr std::size_t kExcerptMax = 80;
constexpr std::size_t kSaphMinimum = 12;  // StrucId, Version, StrucLength

// Groups nest in the definition files, which come from outside. The data
// record header's HLEVEL holds two digits, so no IDoc nests deeper than 99
// hierarchy levels; a definition that does is refused at that depth with a
// code of its own instead of recursing on.
constexpr int kMaxGroupDepth = 99;

constexpr std::string_view kControlPrefix = "EDI_DC";

// What one call for an element found at the cursor.
enum class Occurrence { Absent, Read };

std::string cut(std::string s, std::size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

// The bytes from the cursor to the end of the body.
ByteView atCursor(const ParseContext& ctx) { return ctx.body.from(static_cast<std::size_t>(ctx.cursor)); }

bool moreData(const ParseContext& ctx) { return ctx.error == 0 && ctx.cursor < ctx.length; }

// Moves the cursor forward by a length taken from a definition. A negative
// length takes no bytes (the cursor never moves back over data already
// read), and the cursor stops at INT32_MAX rather than overflow.
void advance(ParseContext& ctx, std::int32_t by) {
  if (by <= 0) return;
  std::int64_t next = static_cast<std::int64_t>(ctx.cursor) + by;
  ctx.cursor = static_cast<std::int32_t>(std::min<std::int64_t>(next, std::numeric_limits<std::int32_t>::max()));
}

void fail(ParseContext& ctx, std::int32_t code) { ctx.error = code; }

// Exact lookup in the cache, else the definition files. A definition found
// leaves no code behind (a file that could not be opened on the way sets one).
const IdocDef* findOrLoad(ParseContext& ctx, DefinitionStore& store, const std::string& name) {
  const IdocDef* def = store.findSegmentDefinition(ctx, name, false);
  if (!def) def = store.loadSegmentDefinition(ctx, name);
  if (def) ctx.error = 0;
  return def;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Letter case ignored, A-Z only (the names are ASCII).
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether the record at the cursor belongs to the segment `name`: its first
// bytes are the whole name, or the name less its trailing digits (at most
// three, counted only while every character behind them is a digit too).
bool recordMatches(const ParseContext& ctx, const std::string& name) {
  ByteView record = atCursor(ctx);
  if (record.startsWith(name)) return true;
  std::size_t len = name.size();
  std::size_t digits = 0;
  while (digits < 3 && digits < len && isDigit(name[len - 1 - digits])) ++digits;
  if (digits == 0) return false;
  return record.startsWith(std::string_view(name).substr(0, len - digits));
}

// "(group)E2EDKA1[2]" and the like, behind the caller's path; index -1
// shares the caller's path.
std::string elementPath(const std::string& callerPath, const char* kind, const std::string& name, std::int32_t index) {
  if (index == -1) return callerPath;
  std::string own = format("(%s)%.7s[%d]", kind, name.c_str(), index + 1);
  return cut(callerPath.empty() ? own : callerPath + "." + own, kPathMax);
}

class Walker {
 public:
  Walker(ParseContext& ctx, DefinitionStore& store) : ctx_(ctx), store_(store) {}

  void parseEDI(const IdocDef& def, const std::string& path);
  void parseSection(const IdocDef& def);

 private:
  Occurrence parseGroup(const NodeDef& group, const std::string& callerPath, std::int32_t index, int depth);
  Occurrence parseSEGMENT(const NodeDef& segment, const std::string& callerPath, std::int32_t index);
  std::int32_t occurrences(const NodeDef& child, const std::string& callerPath, bool leading, int depth);
  void checkMinimum(const NodeDef& child, std::int32_t n, std::int32_t groupCode, std::int32_t segmentCode);
  void printSegmentHeader(const NodeDef& segment);
  void printSegmentField(const FieldDef& field);

  ParseContext& ctx_;
  DefinitionStore& store_;
  // The data-record header definition, once found. Every data record of a
  // parse asks for the same name, and a cached definition is never replaced,
  // so the first answer holds for the whole parse; looking it up once spares
  // a share-lock round per record.
  const IdocDef* header_ = nullptr;
};

void Walker::printSegmentHeader(const NodeDef& segment) {
  ctx_.report->printf("%-10.10s", segment.name.c_str());
  printLine(*ctx_.report, segment.text);
}

void Walker::printSegmentField(const FieldDef& field) {
  printField(*ctx_.report, field.name, field.length, atCursor(ctx_), field.text);
}

// Prints the record at the cursor as the flat list of the definition's
// segments and fields (groups are passed over) and moves the cursor past it.
// The control record's IDOCTYP value becomes the message type.
void Walker::parseEDI(const IdocDef& def, const std::string& path) {
  engineLog(ctx_, kLogTrace, "parseEDI(%s,%s)\n", def.name.c_str(), path.c_str());
  bool control = std::string_view(def.name).starts_with(kControlPrefix);
  for (const NodeDef& node : def.children) {
    if (!moreData(ctx_)) return;
    if (node.isGroup()) continue;
    printSegmentHeader(node);
    for (const FieldDef& field : node.fields) {
      if (ctx_.error != 0) return;
      // A header cut short by the end of the body: the fields that would
      // start behind it are not there, and the walk ends.
      if (ctx_.cursor >= ctx_.length) return;
      printSegmentField(field);
      if (control && field.name == "IDOCTYP") {
        std::size_t width = field.length > 0 ? static_cast<std::size_t>(field.length) : 0;
        std::string_view value = atCursor(ctx_).text(0, width);
        value = value.substr(0, value.find(' '));
        std::string type = cut(std::string(value), kMessageTypeMax);
        if (!ctx_.messageType.empty() && !sameIgnoringCase(ctx_.messageType, type)) {
          engineLog(ctx_, kLogError, "IDOC type '%s' does not match MessageType '%s'\n", type.c_str(),
                    ctx_.messageType.c_str());
          engineLog(ctx_, kLogError, "MessageType must be blank or match IDOC type\n");
          fail(ctx_, kErrTypeMismatch);
          return;
        }
        ctx_.messageType = type;
      }
      advance(ctx_, field.length);
    }
  }
}

// Calls the element once per occurrence at the cursor, up to its loop
// maximum (0 acts like 1: the first call is always made). Returns the
// number of occurrences handled.
std::int32_t Walker::occurrences(const NodeDef& child, const std::string& callerPath, bool leading, int depth) {
  std::int32_t n = 0;
  do {
    std::int32_t index = leading ? -1 : n;
    std::int32_t before = ctx_.cursor;
    const Occurrence result =
        child.isGroup() ? parseGroup(child, callerPath, index, depth + 1) : parseSEGMENT(child, callerPath, index);
    if (result == Occurrence::Absent) break;
    ++n;
    // An occurrence that read nothing and wrote nothing (a group of absent
    // optional children) would be repeated in exactly the same way up to
    // the loop maximum, which the definition files put as high as
    // 2147483647: count those repeats at once. (Only the first occurrence,
    // index 0, differs from the ones after it.)
    if (ctx_.error == 0 && ctx_.cursor == before && index != 0) {
      n = std::max<std::int32_t>(n, std::max<std::int32_t>(child.loopMax, 1));
      break;
    }
  } while (moreData(ctx_) && n < child.loopMax);
  return n;
}

// An element that occurred fewer times than its loop minimum. Checked also
// after an error in a nested element: the failed minimum writes its message
// and its code replaces the earlier one.
void Walker::checkMinimum(const NodeDef& child, std::int32_t n, std::int32_t groupCode, std::int32_t segmentCode) {
  if (n > 0 && n < child.loopMin) {
    engineLog(ctx_, kLogError, "Missed min segment count %d %s\n", child.loopMin, child.name.c_str());
    fail(ctx_, child.isGroup() ? groupCode : segmentCode);
  }
}

void Walker::parseSection(const IdocDef& def) {
  engineLog(ctx_, kLogTrace, "parseSection(%s)\n", def.name.c_str());
  const std::string path = cut(def.name, kPathMax);
  std::size_t next = 0;
  while (next < def.children.size() && moreData(ctx_)) {
    const NodeDef& child = def.children[next++];
    std::int32_t n = occurrences(child, path, false, 0);
    if (n == 0 && child.isMandatory()) {
      engineLog(ctx_, kLogError, "Missing required segment %s\n", child.name.c_str());
      fail(ctx_, child.isGroup() ? kErrSectionMissingGroup : kErrSectionMissingSegment);
    }
    checkMinimum(child, n, kErrSectionGroupMinimum, kErrSectionSegmentMinimum);
  }
  // The body ended before the definition did: the first mandatory element
  // never reached is missing.
  for (; next < def.children.size() && ctx_.error == 0; ++next) {
    const NodeDef& child = def.children[next];
    if (child.isMandatory()) {
      engineLog(ctx_, kLogError, "Missing required segment: %.7s\n", child.name.c_str());
      fail(ctx_, kErrSectionBodyEnded);
    }
  }
}

// Absent when the group does not occur at the cursor (nothing read), Read
// when one occurrence was handled (or an error was set).
Occurrence Walker::parseGroup(const NodeDef& group, const std::string& callerPath, std::int32_t index, int depth) {
  engineLog(ctx_, kLogTrace, "parseGroup(%s,%s,%d)\n", group.name.c_str(), callerPath.c_str(), index);
  const std::string path = elementPath(callerPath, "group", group.name, index);
  if (depth > kMaxGroupDepth) {
    engineLog(ctx_, kLogError, "Groups nested deeper than %d levels: %s\n", kMaxGroupDepth, path.c_str());
    fail(ctx_, kErrNestingTooDeep);
    return Occurrence::Read;
  }
  std::size_t next = 0;
  while (next < group.children.size() && moreData(ctx_)) {
    std::size_t j = next++;
    const NodeDef& child = group.children[j];
    std::int32_t n = occurrences(child, path, j == 0, depth);
    if (n == 0) {
      engineLog(ctx_, kLogTrace, child.isGroup() ? "parseGroup(%s,%s,%d,%d,%d)\n" : "parseSEGMENT(%s,%s,%d,%d,%d)\n",
                child.name.c_str(), path.c_str(), static_cast<int>(j), n, index);
      // A group is known by its leading child: without it an optional
      // group, or a repeat of any group, does not occur here.
      if (j == 0 && (!group.isMandatory() || index > 0)) return Occurrence::Absent;
      if (child.isMandatory()) {
        engineLog(ctx_, kLogError, "Missing required segment %s\n", child.name.c_str());
        fail(ctx_, child.isGroup() ? kErrGroupMissingGroup : kErrGroupMissingSegment);
      }
    }
    checkMinimum(child, n, kErrGroupGroupMinimum, kErrGroupSegmentMinimum);
  }
  for (; next < group.children.size() && ctx_.error == 0; ++next) {
    const NodeDef& child = group.children[next];
    if (child.isMandatory()) {
      engineLog(ctx_, kLogError, "Missing required segment: %s.%.7s\n", path.c_str(), child.name.c_str());
      fail(ctx_, kErrGroupBodyEnded);
    }
  }
  return Occurrence::Read;
}

// Absent when the record at the cursor is not this segment's, Read when it
// was read (or an error was set).
Occurrence Walker::parseSEGMENT(const NodeDef& segment, const std::string& callerPath, std::int32_t index) {
  engineLog(ctx_, kLogTrace, "parseSEGMENT(%s,%s,%d)\n", segment.name.c_str(), callerPath.c_str(), index);
  if (!recordMatches(ctx_, segment.name)) return Occurrence::Absent;
  const std::string path = elementPath(callerPath, "seg", segment.name, index);

  if (!header_) {
    const std::string headerName = (ctx_.saphVersion != 0 ? "EDI_DD" : "ICI_DD") + ctx_.recordVersion;
    header_ = findOrLoad(ctx_, store_, headerName);
    if (!header_) {
      engineLog(ctx_, kLogError, "Unable to find segment %s.\n", headerName.c_str());
      fail(ctx_, kErrNoHeaderDefinition);
      return Occurrence::Read;
    }
  }
  parseEDI(*header_, path);

  const std::int32_t start = ctx_.cursor;
  printSegmentHeader(segment);
  std::size_t walked = 0;
  for (; walked < segment.fields.size() && moreData(ctx_); ++walked) {
    printSegmentField(segment.fields[walked]);
    advance(ctx_, segment.fields[walked].length);
  }
  // The segment data is 1000 bytes, however many its fields cover.
  ctx_.cursor = start;
  advance(ctx_, static_cast<std::int32_t>(kSegmentDataLength));
  if (walked < segment.fields.size()) {
    engineLog(ctx_, kLogError, "Missing required field %s\n", segment.fields[walked].name.c_str());
    fail(ctx_, kErrMissingField);
  }
  return Occurrence::Read;
}

}  // namespace

void parseMessage(const Report& r, DefinitionStore& definitions, ByteView body) {
  definitions.armSearchPaths();
  ParseContext ctx;
  ctx.report = &r;
  ByteView data = body.sub(0, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));

  bool nothingToParse = false;
  if (data.startsWith("SAPH")) {
    printSAPH(r, data);
    ctx.saphVersion = data.i32le(saph::Version.offset);
    std::int32_t strucLength = data.i32le(saph::StrucLength.offset);
    // A header too short to hold its own length, a negative length, or one
    // that runs past the body: there is no IDoc behind it to parse.
    if (data.size() < kSaphMinimum || strucLength < 0 || static_cast<std::size_t>(strucLength) > data.size())
      nothingToParse = true;
    else
      data = data.from(static_cast<std::size_t>(strucLength));
  }
  ctx.body = nothingToParse ? ByteView() : data;
  ctx.length = static_cast<std::int32_t>(ctx.body.size());

  Walker walker(ctx, definitions);
  const IdocDef* control = nullptr;
  while (moreData(ctx)) {
    ByteView record = atCursor(ctx);
    if (record.startsWith(kControlPrefix)) {
      if (control) {
        engineLog(ctx, kLogError, "Only one EDI_DC segment allowed:  '%s'\n", control->name.c_str());
        fail(ctx, kErrSecondControlRecord);
        break;
      }
      std::string_view name = record.text(0, kControlNameWidth);
      name = name.substr(0, name.find(' '));
      ctx.recordVersion = record.at(kRecordVersionOffset) == ' '
                              ? std::string()
                              : std::string(record.text(kRecordVersionOffset, kRecordVersionWidth));
      control = findOrLoad(ctx, definitions, std::string(name));
      if (!control) {
        engineLog(ctx, kLogError, "Unable to find segment %s.\n", std::string(name).c_str());
        fail(ctx, kErrNoControlDefinition);
        break;
      }
      walker.parseEDI(*control, std::string());
    } else if (!ctx.messageType.empty()) {
      const IdocDef* type = findOrLoad(ctx, definitions, ctx.messageType);
      if (!type) type = definitions.findSegmentDefinition(ctx, ctx.messageType, true);
      if (!type) {
        engineLog(ctx, kLogError, "Unable to find segment %s.\n", ctx.messageType.c_str());
        fail(ctx, kErrNoTypeDefinition);
        break;
      }
      ctx.error = 0;
      if (type->name != ctx.messageType)
        engineLog(ctx, kLogError, "Unable to find exact match for segment %s using %s.\n", ctx.messageType.c_str(),
                  type->name.c_str());
      walker.parseSection(*type);
      break;
    } else {
      engineLog(ctx, kLogError, "Unexpected trailing data.\n");
      fail(ctx, kErrUnexpectedTrailingData);
    }
  }
  if (ctx.error == 0 && ctx.cursor < ctx.length) {
    engineLog(ctx, kLogError, "Trailing data in buffer.\n");
    fail(ctx, kErrTrailingData);
  }
  if (ctx.error != 0) {
    engineLog(ctx, kLogError, "parseMessage failed with error %d.\n", ctx.error);
    // At most 80 bytes from the cursor, ending at a zero byte; nothing when
    // the cursor stands at or behind the end of the body.
    std::string excerpt(ctx.cursor < ctx.length ? atCursor(ctx).text(0, kExcerptMax) : std::string_view());
    engineLog(ctx, kLogError, "Buffer='%.*s'.\n", static_cast<int>(excerpt.size()), excerpt.c_str());
  }
  engineLog(ctx, kLogTrace, "PLUGIN: <- parseMessage(); error=%d\n", ctx.error);
}

}  // namespace cap
