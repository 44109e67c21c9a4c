// One message as one line of JSON (capview --json, siphon --json), and what
// the queue statistics share with it: the body's kind and the put time.
//
// The object, its members in this order:
//   "file"     the capture file's name, or null (a message browsed on a queue)
//   "length"   the body's length in bytes (the descriptor not counted)
//   "MQMD"     every descriptor field under its MQ name, or null for a
//              message without one: integers as numbers; MsgId, CorrelId,
//              AccountingToken and GroupId as hexadecimal strings; character
//              fields as strings of all their bytes (ISO 8859-1, trailing
//              blanks and zero bytes included); PutDate and PutTime as one
//              "PutDateTime", "YYYY-MM-DDTHH:MM:SS.hhZ" (UTC), or null when
//              they are no date and time; "FeedbackName" behind Feedback
//   "headers"  the MQ headers in front of the body, in the order they
//              stand, each an object: "header" ("MQDLH", "MQXQH", "MQMDE",
//              "MQRFH", "MQIIH") and its fields as in the descriptor; an
//              MQDLH's "ReasonName"; an MQXQH's "MsgDesc" (version-1 fields);
//              an MQRFH's name/value data ("NameValueString" in version 1,
//              the array "NameValueData" in version 2); the MQIIH
//              Authenticator masked ("********" when set, else "")
//   "kind"     "ECEDOC", "CICS", "XML", "IDoc", "POS log", "TESTABR", "IMS"
//              (behind an MQIIH) or "unknown"
//   "summary"  the lines the summary report (-s) writes for the message,
//              without its time stamp, as an array of strings; for a body
//              of a credential kind (below) that the summary does not know (a POS log)
//              "Unknown Message Type:" without the body's bytes
//   "preview"  the first 50 bytes behind the headers, or null for the kinds
//              that carry credentials in the body ("credential kinds":
//              ECEDOC, POS log, an IDoc behind an MQSAPH)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_view.h"
#include "dispatch/message_kinds.h"
#include "mq/mqmd.h"

namespace cap {

// Appends the object of one message and a line end to `out`. `file` is
// null for a message that is not in a file. `md` may be null. With
// `convert` (--convert, dispatch/display_charset.h; a CCSID other than 0
// is the one given) the kind, the summary and the preview come from the
// body as --convert shows it, and the summary's body lines and the preview
// are its text in UTF-8.
void appendMessageJson(std::string& out, const std::string* file, const Mqmd* md, ByteView body,
                       std::optional<std::int32_t> convert = std::nullopt);

// The kind of a peeled body (dispatch/message_kinds.h) as "kind" names it.
const char* bodyKindName(const PeeledBody& peeled);

// The kind of a message's body, as "kind" names it; with `convert` as
// appendMessageJson takes it.
const char* messageKindName(const Mqmd* md, ByteView body, std::optional<std::int32_t> convert = std::nullopt);

}  // namespace cap
