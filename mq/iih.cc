// The MQIIH (IMS bridge header) dump, printed only in a detailed report.
//
// The header's layout is its table in mq/mq_headers.h; the Authenticator
// (a RACF password or passticket) is never printed, and the
// TranInstanceId is printed as text, then as hexadecimal. A header from a
// machine of the other byte order shows its Version and StrucLength as the
// numbers they are and its other integers with their bytes as they arrived.
#include "mq/iih.h"

#include <cstdint>
#include <span>

#include "base/field_printer.h"
#include "base/record_layout.h"
#include "mq/mq_headers.h"

namespace cap {
namespace {

constexpr std::size_t rowIndex(const FieldRow& row) { return static_cast<std::size_t>(&row - kIihRows); }
constexpr std::span<const FieldRow> kRows = kIihRows;
constexpr std::size_t kVersionRow = rowIndex(iih::Version);
constexpr std::size_t kAfterLength = rowIndex(iih::StrucLength) + 1;

}  // namespace

void printIIH(const Report& r, ByteView header, ByteOrder order) {
  if (!r.detailed) return;
  printHeading(r, "mqiih", " Control record for the interface to the MQI subsys");
  printRows(r, kRows.first(kVersionRow), Look::FieldLines, header);
  printRows(r, kRows.subspan(kVersionRow, kAfterLength - kVersionRow), Look::FieldLines, header, order);
  printRows(r, kRows.subspan(kAfterLength), Look::FieldLines, header);
}

}  // namespace cap
