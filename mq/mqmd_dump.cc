// The MQMD dump: a header line, then the descriptor in the dump look of
// its layout table (mq/mqmd.h).
#include "mq/mqmd_dump.h"

#include <string>

#include "base/code_names.h"
#include "base/field_printer.h"
#include "base/record_layout.h"

namespace cap {
namespace {

constexpr CodeName kApplTypeNames[] = {
    // clang-format off
    {-1, "MQAT_UNKNOWN"},   {0, "MQAT_NO_CONTEXT"}, {1, "MQAT_CICS"},      {2, "MQAT_MVS"},
    {3, "MQAT_IMS"},        {4, "MQAT_OS2"},        {5, "MQAT_DOS"},       {6, "MQAT_UNIX"},
    {7, "MQAT_QMGR"},       {8, "MQAT_OS400"},      {9, "MQAT_WINDOWS"},   {10, "MQAT_CICS_VSE"},
    {11, "MQAT_WINDOWS_NT"}, {12, "MQAT_VMS"},      {13, "MQAT_GUARDIAN"}, {14, "MQAT_VOS"},
    {15, "JAVA"},           {19, "MQAT_IMS_BRIDGE"}, {20, "MQAT_XCF"},
    // clang-format on
};
constexpr std::int32_t kJavaApplType = 15;
constexpr std::int32_t kFirstUserApplType = 65536;

}  // namespace

const char* putApplTypeName(std::int32_t type) {
  if (const char* name = nameOf(kApplTypeNames, type)) return name;
  return type >= kFirstUserApplType ? "USER" : "Unknown";
}

void printMQMD(const Report& r, const Mqmd* md, ByteView body) {
  if (!r.detailed || !md) return;
  std::int32_t applType = mdInt(*md, md::PutApplType);
  // A Java application's body starts with two bytes that the preview skips.
  std::string preview = previewText(body.sub(applType == kJavaApplType ? 2 : 0), kPreviewLength);
  std::string out =
      format("\nMQMD  type(%s) BodySize=%lld msg<", putApplTypeName(applType), static_cast<long long>(body.size()));
  out += preview;
  out += ">\n";
  r.write(out);
  printRecord(r, kMqmd, mdView(*md));
  r.write("\n");
}

}  // namespace cap
