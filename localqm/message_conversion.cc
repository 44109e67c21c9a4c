/*
 * Decides, for a get that asks for conversion, whether the message body is converted and which
 * warning the get answers. convertOnGet resolves both CCSIDs and returns an empty result when
 * nothing needs converting. It refuses any Format other than MQFMT_STRING, passes the bytes to
 * codepage::convert and maps a failed outcome through warningOf. Only on success does it replace
 * the data and rewrite the descriptor's CCSID and Encoding, so every warning leaves both as
 * stored.
 */
#include "localqm/message_conversion.h"

#include <utility>

#include "codepage/codepage.h"

namespace cap::localqm {
namespace {

// MQCCSI_Q_MGR (0) on either side becomes 1208, so 0 and 1208 compare equal at the no-change test.
MQLONG resolved(MQLONG ccsid) { return ccsid == MQCCSI_Q_MGR ? kQueueManagerCcsid : ccsid; }

mqi::CallResult warningOf(codepage::Outcome outcome) {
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

GetConversion convertOnGet(Mqmd& descriptor, ByteView body, const MQMD& asked, MQLONG bufferLength,
                           bool acceptTruncated) {
  GetConversion g;
  const MQLONG fromCcsid = resolved(mdInt(descriptor, md::CodedCharSetId));
  const MQLONG fromEncoding = mdInt(descriptor, md::Encoding);
  const MQLONG toCcsid = resolved(asked.CodedCharSetId);
  const MQLONG encoding = asked.Encoding;
  const std::size_t room = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) : 0;
  // CCSID and Encoding must both match to skip conversion: a 1208 message asked for as 1208 with
  // another Encoding still goes on.
  if (fromCcsid == toCcsid && fromEncoding == encoding) return g;
  if (body.empty() || room == 0) return g;
  // A message that does not fit and may not be cut is not returned at all.
  if (body.size() > room && !acceptTruncated) return g;
  if (mdBytes(descriptor, md::Format).chars() != MQFMT_STRING) {
    g.result = warning(MQRC_FORMAT_ERROR);
    return g;
  }
  codepage::Conversion c = codepage::convert(body, fromCcsid, fromEncoding, toCcsid, encoding);
  if (c.outcome != codepage::Outcome::Ok) {
    g.result = warningOf(c.outcome);
    return g;
  }
  // Checked again after conversion because the copy can grow: 4 bytes of UTF-8 become 8 in CCSID
  // 1200, too big for a room of 6 that the original fitted.
  if (c.bytes.size() > room && !acceptTruncated) {
    g.result = warning(MQRC_CONVERTED_MSG_TOO_BIG);
    return g;
  }
  if (c.bytes.size() > room) g.result = warning(MQRC_TRUNCATED_MSG_ACCEPTED);
  g.data = std::move(c.bytes);
  mdSetInt(descriptor, md::CodedCharSetId, toCcsid);
  mdSetInt(descriptor, md::Encoding, encoding);
  return g;
}

}  // namespace cap::localqm
