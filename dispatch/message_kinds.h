// What both reports share: the peel of the MQ headers in front of a body,
// and the one table of message kinds that says how each report recognises
// a body and which formatter or summariser it gets.
//
// The peel, in this order:
//   1. MQDLH, MQXQH and MQMDE headers, in any order, as long as one stands
//      at the front. What follows them is "the body's start" for every test
//      below.
//   2. An MQRFH at the body's start.
//   3. An MQIIH: in the detailed report behind the MQRFH, if there was one;
//      in the summary only at the body's start.
// Each header is checked and put into this machine's byte order in place
// (mq/envelope_headers.h, mq/mq_headers.h). One whose length cannot be
// right ends the peel where it stands; the reports then show what lies
// there as a body of no known kind.
//
// The kinds, first match wins. Each report tests the rows that have a test
// for it, looking at the body's start or at the rest behind every peeled
// header:
//
//   kind      detailed report                 summary
//   ECEDOC    "<ECEDOC>" in the rest          "<ECEDOC>" in the rest
//   CICS      "CIH " in the rest              "CIH " at the body's start
//   XML       "<" in the rest                 "<?" at the body's start
//   IDoc      "EDI_DC" or "SAPH" in the rest  the same
//   POS log   '"', any byte, ':' in the rest  -
//   TESTABR   "TESTABR " in the rest          -
//
// Both reports hand the rest to the kind's formatter or summariser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/byte_view.h"
#include "base/report.h"
#include "mq/envelope_headers.h"

namespace cap {

class DefinitionStore;

enum class ReportMode : std::uint8_t { Detailed, Summary };

// A header the peel took off, repaired: one of the wrapping headers, or an
// MQRFH or MQIIH. `bytes` runs from the header to the end of the message;
// the header is its first `length` bytes.
struct PeeledHeader {
  enum class Type : std::uint8_t { Envelope, RFH, IIH } type;
  const EnvelopeKind* envelope;  // for Type::Envelope
  ByteView bytes;
  std::size_t length;
};

struct PeeledBody {
  ByteView start;       // the body behind the wrapping headers
  MutableBytes rest;    // the body behind every peeled header
  bool iih = false;     // an MQIIH was peeled
  bool broken = false;  // a header whose length cannot be right stands at the rest
};

// Peels the headers off `body`, calling `onHeader` for each in the order
// they stand.
PeeledBody peelHeaders(MutableBytes body, ReportMode mode, const std::function<void(const PeeledHeader&)>& onHeader);

// One kind of message body.
struct MessageKind {
  enum class At : std::uint8_t { Never, Start, Rest };
  struct Test {
    At at;
    bool (*matches)(ByteView);
  };
  const char* name;
  Test detailed;
  Test summary;
  void (*format)(const Report&, DefinitionStore&, ByteView rest);  // the detailed report
  void (*summarize)(const Report&, ByteView rest);                 // the summary items
};

// The kind of the body for `mode`, or null for a body of no known kind.
const MessageKind* messageKind(ReportMode mode, ByteView start, ByteView rest);

// A body of no known kind, in the detailed report: "Unknown Message Type:
// '%s'\n" with the first 50 bytes of `rest`, zero bytes shown as spaces.
void printUnknownType(const Report& r, ByteView rest);

// The same in the summary: "Unknown Message Type:\n%s\n".
void summarizeUnknownType(const Report& r, ByteView rest);

}  // namespace cap
