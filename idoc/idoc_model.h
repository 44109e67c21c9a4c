// IDoc definitions and the engine's parse context: the record layouts of
// SAP IDoc control records, data-record headers and IDoc types, read from
// ".parser" files.
//
// A definition (IdocDef) is a named tree of groups and segments (NodeDef);
// each segment holds an ordered list of fixed-length fields (FieldDef). The
// same model describes the control record ("EDI_DC40"), the data-record
// header ("EDI_DD40" / "ICI_DD40") and each IDoc type ("ORDERS05").
//
// The ParseContext travels through the loader, the cache and the engine
// while one message is parsed; its error code (one of EngineError) stops
// every loop once set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_view.h"
#include "base/report.h"

namespace cap {

// Option flags of definitions, fields and nodes (recorded, read by nothing).
enum DefinitionFlag : std::int32_t {
  kFlagNoNulls = 1,  // NONULLS sets, NULLS clears
  kFlagTrim = 2,     // TRIM sets, NOTRIM clears
};

// Names and descriptions keep at most this many characters.
constexpr std::size_t kDefinitionTextMax = 255;

// The data of every segment is 1000 bytes, however many its fields cover.
inline constexpr std::size_t kSegmentDataLength = 1000;

struct FieldDef {
  std::string name;
  std::string text;  // printed after the value
  std::int32_t flags = 0;
  std::uint8_t typeFlag = 0;  // 0 when TYPE is MANDATORY (recorded only)
  std::int32_t length = 0;    // bytes the field takes in its record
};

struct NodeDef {
  enum Kind : std::int32_t { Segment = 0, Group = 1 };
  std::string name;  // a group is named after its first child
  std::string text;  // segment description
  std::int32_t flags = 0;
  std::int32_t kind = Segment;  // any non-zero value is a group
  std::int32_t level = 0;
  std::int32_t optional = 0;  // 0: mandatory (STATUS MANDATORY or no STATUS)
  std::int32_t loopMin = 0;
  std::int32_t loopMax = 0;       // 0 acts like 1
  std::vector<NodeDef> children;  // a group's groups and segments, in file order
  std::vector<FieldDef> fields;   // a segment's fields, in file order

  bool isGroup() const { return kind != Segment; }
  bool isMandatory() const { return optional == 0; }
};

struct IdocDef {
  std::string name;  // the cache key, compared case-sensitively
  std::int32_t flags = 0;
  std::vector<NodeDef> children;  // top-level groups and segments
};

// Engine failure codes.
enum EngineError : std::int32_t {
  kErrNoControlDefinition = 1000,
  kErrNoTypeDefinition = 1001,
  kErrTrailingData = 1002,
  kErrSecondControlRecord = 1004,
  kErrCannotOpenDefinition = 1010,
  kErrMissingField = 1012,
  kErrGroupMissingGroup = 1017,
  kErrGroupGroupMinimum = 1018,
  kErrGroupMissingSegment = 1019,
  kErrGroupSegmentMinimum = 1020,
  kErrGroupBodyEnded = 1021,
  kErrSectionMissingGroup = 1026,
  kErrSectionGroupMinimum = 1027,
  kErrSectionMissingSegment = 1028,
  kErrSectionSegmentMinimum = 1029,
  kErrSectionBodyEnded = 1030,
  kErrNoHeaderDefinition = 1031,
  kErrTypeMismatch = 1033,
  kErrUnexpectedTrailingData = 1034,
  kErrNestingTooDeep = 1035,  // groups of a definition nested deeper than any IDoc can
};

struct ParseContext {
  ByteView body;                 // the IDoc data (behind any MQSAPH header)
  std::int32_t length = 0;       // bytes of IDoc data
  std::int32_t cursor = 0;       // offset of the next byte to read
  std::int32_t error = 0;        // 0 or a failure code
  std::int32_t saphVersion = 0;  // version of the MQSAPH in front, 0 without
  std::string recordVersion;     // the two characters behind "EDI_DC", or ""
  std::string messageType;       // the IDoc type, from IDOCTYP
  bool trace = false;            // trace notes are written only when set
  const Report* report = nullptr;
};

// The engine's log: level -1 is the trace level (written to standard output
// only when the context's trace switch is set); every other level is the
// error level (always written, to standard error). Each message is one
// formatted write, flushed at once.
constexpr int kLogTrace = -1;
constexpr int kLogError = 0;
void engineLog(const ParseContext& ctx, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}  // namespace cap
