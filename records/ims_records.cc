// The inventory records behind an MQIIH header: a heading line, then one
// field line per field of the record's layout table (records/ims_records.h).
// Text fields follow the blank rule of the field lines; numbers are always
// printed, and a number cut off by the end of the message shows no value.
#include "records/ims_records.h"

#include "base/field_printer.h"

namespace cap {

const RecordLayout& ims::deliveryLayoutOf(const Report& r) {
  return r.deliveryLayout ? *r.deliveryLayout : ims::kDeliveryPacked;
}

void printConfirm(const Report& r, ByteView record) {
  printHeading(r, "IMS_CONFIRM");
  printRecord(r, ims::kConfirm, record);
}

void printUpdateDelivery(const Report& r, ByteView record) {
  printHeading(r, "IMS_UPDATEDELIVERY");
  printRecord(r, ims::deliveryLayoutOf(r), record);
}

}  // namespace cap
