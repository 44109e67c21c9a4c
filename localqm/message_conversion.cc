#include "localqm/message_conversion.h"

#include <utility>

#include "codepage/codepage.h"

namespace cap::localqm {
namespace {

MQLONG resolved(MQLONG ccsid) { return ccsid == MQCCSI_Q_MGR ? kQueueManagerCcsid : ccsid; }

Result warningOf(codepage::Outcome outcome) {
  switch (outcome) {
    case codepage::Outcome::UnknownSource:
      return warning(MQRC_SOURCE_CCSID_ERROR);
    case codepage::Outcome::UnknownTarget:
      return warning(MQRC_TARGET_CCSID_ERROR);
    case codepage::Outcome::BadBytes:
      return warning(MQRC_NOT_CONVERTED);
    case codepage::Outcome::NoMemory:
      return warning(MQRC_STORAGE_NOT_AVAILABLE);
    case codepage::Outcome::Ok:
      break;
  }
  return {};
}

}  // namespace

GetConversion convertOnGet(const Mqmd& stored, ByteView body, MQLONG ccsid, MQLONG encoding, std::size_t bufferLength,
                           bool acceptTruncated) {
  GetConversion g;
  const MQLONG fromCcsid = resolved(mdInt(stored, md::CodedCharSetId));
  const MQLONG fromEncoding = mdInt(stored, md::Encoding);
  const MQLONG toCcsid = resolved(ccsid);
  if (fromCcsid == toCcsid && fromEncoding == encoding) return g;
  if (body.empty() || bufferLength == 0) return g;
  // A message that does not fit and may not be cut is not returned at all.
  if (body.size() > bufferLength && !acceptTruncated) return g;
  if (mdBytes(stored, md::Format).chars() != MQFMT_STRING) {
    g.result = warning(MQRC_FORMAT_ERROR);
    return g;
  }
  codepage::Conversion c = codepage::convert(body, fromCcsid, fromEncoding, toCcsid, encoding);
  if (c.outcome != codepage::Outcome::Ok) {
    g.result = warningOf(c.outcome);
    return g;
  }
  if (c.bytes.size() > bufferLength && body.size() <= bufferLength && !acceptTruncated) {
    g.result = warning(MQRC_CONVERTED_MSG_TOO_BIG);
    return g;
  }
  if (c.bytes.size() > bufferLength) g.result = warning(MQRC_TRUNCATED_MSG_ACCEPTED);
  g.data = std::move(c.bytes);
  g.ccsid = toCcsid;
  g.encoding = encoding;
  return g;
}

}  // namespace cap::localqm
