// The communication area of a CICS bridge task ("TESTABR "): a 72-byte text
// record printed field by field under the line "CICS bridge Task".
//
//   Offset Width Field
//    0      8    CICS_bridge_task  the task name, "TESTABR "
//    8      1    CA_PASS_NO
//    9      1    CA_CALL_TYPE
//   10      1    CA_RETURN_CODE
//   11      1    CA_CALL_FUNC
//   12      4    CA_CALLING_TRNID
//   16      8    CA_CALLING_PGMID
//   24     10    LK_MERCHANT
//   34     18    LK_MATERIAL
//   52      5    LK_QUANTITY
//   57      1    LK_ACTION
//   58      8    LK_DATE
//   66      6    LK_TIME
//
// A message shorter than the record shows the fields past its end with no
// value.
#include "mq/testabr.h"

#include <cstdint>

#include "base/field_printer.h"
#include "base/record_layout.h"

namespace cap {
namespace {

constexpr FieldRow kTestabrRows[] = {
    // clang-format off
    // name               offset width show        suffix
    {"CICS_bridge_task",      0,  8, Show::Text, ""},
    {"CA_PASS_NO",            8,  1, Show::Text, ""},
    {"CA_CALL_TYPE",          9,  1, Show::Text, ""},
    {"CA_RETURN_CODE",       10,  1, Show::Text, ""},
    {"CA_CALL_FUNC",         11,  1, Show::Text, ""},
    {"CA_CALLING_TRNID",     12,  4, Show::Text, ""},
    {"CA_CALLING_PGMID",     16,  8, Show::Text, ""},
    {"LK_MERCHANT",          24, 10, Show::Text, ""},
    {"LK_MATERIAL",          34, 18, Show::Text, ""},
    {"LK_QUANTITY",          52,  5, Show::Text, ""},
    {"LK_ACTION",            57,  1, Show::Text, ""},
    {"LK_DATE",              58,  8, Show::Text, ""},
    {"LK_TIME",              66,  6, Show::Text, ""},
    // clang-format on
};
constexpr std::uint32_t kTestabrLength = 72;
static_assert(tilesExactly(kTestabrRows, kTestabrLength));
constexpr RecordLayout kTestabr{kTestabrRows, kTestabrLength};

}  // namespace

void printTESTABR(const Report& r, ByteView record) {
  printLine(r, "CICS bridge Task");
  printRecord(r, kTestabr, record);
  printHeading(r, "");  // the blank separator line
}

}  // namespace cap
