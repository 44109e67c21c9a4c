// What both reports share: the one registry of what may make up a message
// body (the MQ headers that may stand in front of it and the kinds of body
// behind them), and the peel that walks the headers.
//
// The headers, in the order the peel looks for them (kHeaders):
//
//   StrucId  detailed report                   summary            shown
//   "DLH "   wrapping                          wrapping           -d: its dump; always: the dead-letter line
//   "XQH "   wrapping                          wrapping           -d: its dump
//   "MDE "   wrapping                          wrapping           -d: its dump
//   "RFH "   at the body's start               at the body's start -d: its fields and items
//   "IIH "   at the body's start or behind     at the body's start -d: its fields
//            the MQRFH
//
// Wrapping headers stand in any number and order at the front; what follows
// them is "the body's start" for every test below. Each header is checked
// for its length and the byte order of its integers (mq/envelope_headers.h,
// mq/mq_headers.h); the message is never changed. One whose length cannot
// be right ends the peel where it stands; the reports then show what lies
// there as a body of no known kind.
//
// The kinds, first match wins (kKinds). Each report tests the rows that have
// a test for it, looking at the body's start, at the rest behind every
// peeled header, or at whether an MQIIH was peeled:
//
//   kind      detailed report                 summary
//   IMS       an MQIIH was peeled             -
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
#include <string_view>

#include "base/byte_view.h"
#include "base/report.h"
#include "mq/mq_headers.h"

namespace cap {

class DefinitionStore;

enum class ReportMode : std::uint8_t { Detailed, Summary };

struct HeaderKind;

// A header the peel took off. `bytes` runs from the header to the end of
// the message; the header is its first `length` bytes, its integers in
// `order`.
struct PeeledHeader {
  const HeaderKind* kind;
  ByteView bytes;
  std::size_t length;
  ByteOrder order;
};

// One kind of MQ header.
struct HeaderKind {
  // Where the peel looks for it.
  enum class Place : std::uint8_t {
    Wrapping,     // any number, in any order, at the front
    Start,        // once, at the body's start
    BehindStart,  // once, at the body's start or behind a header found there
  };
  std::string_view strucId;
  Place detailed;
  Place summary;
  HeaderShape (*check)(ByteView header);
  void (*print)(const Report&, const PeeledHeader&);      // the detailed report
  void (*summarize)(const Report&, const PeeledHeader&);  // the summary, or null
  bool imsRecordBehind;                                   // the detailed report finds an IMS record behind it
};

struct PeeledBody {
  ByteView start;          // the body behind the wrapping headers
  ByteView rest;           // the body behind every peeled header
  bool imsRecord = false;  // a header with an IMS record behind it was peeled
  bool broken = false;     // a header whose length cannot be right stands at the rest
};

// Peels the headers off `body`, calling `onHeader` for each in the order
// they stand.
PeeledBody peelHeaders(ByteView body, ReportMode mode, const std::function<void(const PeeledHeader&)>& onHeader);

// One kind of message body.
struct MessageKind {
  enum class At : std::uint8_t { Never, Start, Rest, ImsRecord };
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

// The kind of the peeled body for `mode`, or null for a body of no known
// kind (and behind a header whose length cannot be right).
const MessageKind* messageKind(ReportMode mode, const PeeledBody& peeled);

// A body of no known kind, in the detailed report: "Unknown Message Type:
// '%s'\n" with the first 50 bytes of `rest`, zero bytes shown as spaces.
void printUnknownType(const Report& r, ByteView rest);

// The same in the summary: "Unknown Message Type:\n%s\n".
void summarizeUnknownType(const Report& r, ByteView rest);

}  // namespace cap
