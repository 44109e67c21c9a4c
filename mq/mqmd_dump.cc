// The MQMD dump: one line per descriptor field, with a line of hexadecimal
// digits under each identifier and token.
#include "mq/mqmd_dump.h"

#include <string>

#include "base/field_printer.h"

namespace cap {
namespace {

struct ApplTypeName {
  std::int32_t type;
  const char* name;
};

constexpr ApplTypeName kApplTypeNames[] = {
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
constexpr std::size_t kPreviewLength = 50;

}  // namespace

const char* putApplTypeName(std::int32_t type) {
  for (const ApplTypeName& row : kApplTypeNames)
    if (row.type == type) return row.name;
  return type >= kFirstUserApplType ? "USER" : "Unknown";
}

std::string mdFieldLines(std::span<const MdField> fields, ByteView record) {
  std::string out;
  for (const MdField& f : fields) {
    ByteView bytes = record.sub(f.offset, f.width);
    int width = static_cast<int>(f.width);
    out += format("  %-17s", f.name);
    switch (f.show) {
      case MdShow::Decimal:
        out += format("%d\n", bytes.i32le(0));
        break;
      case MdShow::Right: {
        std::string text(bytes.text());
        out += format("%*s\n", width, text.c_str());
        break;
      }
      case MdShow::Quoted: {
        std::string text(bytes.text());
        out += format("'%-24.24s'\n", text.c_str());
        break;
      }
    }
    if (f.hexLine) {
      // Every byte of the field, also those a record cut short lacks (they
      // read as zero bytes).
      out += "                   x'";
      for (std::size_t i = 0; i < f.width; ++i) out += format("%02x", bytes.at(i));
      out += "'\n";
    }
  }
  return out;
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
  out += mdFieldLines(kMqmdFields, mdView(*md));
  out += "\n";
  r.write(out);
}

}  // namespace cap
