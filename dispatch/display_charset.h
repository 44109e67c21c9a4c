// --convert: a body in another character set shown as text of this one.
//
// The kind tests and the formatters run on a copy of the body behind the
// MQ headers in the display set of its character set: a single-byte
// ASCII-based set of the same repertoire (EBCDIC 500 as ISO 8859-1, EBCDIC
// 1141 as ISO 8859-15, ...; codepage/codepage.h), byte for byte, so that
// every offset and column of a layout stays where it was. What the
// formatters write of it passes a line writer that turns each byte of the
// display set into UTF-8 (report text is ASCII, which passes unchanged), so
// a column counts characters and no cut falls inside a UTF-8 sequence. A
// body in a multi-byte set (1208, UTF-16, the double-byte sets) is turned
// into UTF-8 before the tests, a sequence that does not convert shown as
// "?".
//
// The character set of the body: the CCSID given with the option, else the
// one the structure in front of the body names (the CodedCharSetId of the
// last MQDLH, MQXQH's descriptor, MQMDE, MQRFH or MQIIH in front of it;
// -2 and 0 mean "as the structure in front"), else the descriptor's. A body
// whose set is not known is shown as it stands. The descriptor and the
// headers are shown as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "base/report.h"
#include "codepage/codepage.h"
#include "dispatch/message_kinds.h"
#include "mq/mqmd.h"

namespace cap {

// The character set and encoding of the data behind the structures seen
// so far.
struct DataCharset {
  std::int32_t ccsid = 0;  // 0: not known
  std::int32_t encoding = 0;
};

// The value of --convert[=CCSID]: 0 without one (the message says which
// set), the CCSID given, or none for a value that is no CCSID known here.
std::optional<std::int32_t> convertOptionCcsid(const std::optional<std::string>& value);
// The refusal of such a value.
std::string convertOptionRefusal(const std::string& arg);

// The set the descriptor names (none known without a descriptor).
DataCharset charsetOfDescriptor(const Mqmd* md);

// The set behind the header `h`, which stands behind data of set `before`.
DataCharset charsetBehind(const PeeledHeader& h, DataCharset before);

// The body converted for display, or none when its set is not known.
struct DisplayBody {
  std::string bytes;
  // The UTF-8 of each byte of `bytes`, or null when `bytes` are UTF-8.
  const codepage::Utf8Map* utf8 = nullptr;
};
std::optional<DisplayBody> displayBody(ByteView rest, DataCharset charset);

// The line writer: each byte through a display set's UTF-8 map into
// another sink.
class Utf8Sink final : public Sink {
 public:
  Utf8Sink(Sink& to, const codepage::Utf8Map& map) : to_(to), map_(map) {}
  void write(std::string_view bytes) override;
  void flush() override { to_.flush(); }
  bool ok() const override { return to_.ok(); }

 private:
  Sink& to_;
  const codepage::Utf8Map& map_;
};

// The body behind the peeled headers as the kind tests and the formatters
// get it, and the report they write it with: as it stands, or, once
// converted, the copy in the display set and a report whose report stream
// passes the line writer (standard output and standard error stay as they
// are).
class ShownBody {
 public:
  ShownBody(const Report& r, const PeeledBody& peeled)
      : start(peeled.start),
        rest(peeled.rest),
        report_(&r),
        peeled_(peeled),
        restIsStart_(start.size() == rest.size()) {}
  ShownBody(const ShownBody&) = delete;
  ShownBody& operator=(const ShownBody&) = delete;

  // Converts the body from `charset`; leaves it as it stands when that set
  // is not known or there is no room for the copy.
  void convert(DataCharset charset);
  bool converted() const { return converted_.has_value(); }
  // The peeled body as the kind tests see it: its start and rest shown.
  PeeledBody peeled() const {
    PeeledBody shown = peeled_;
    shown.start = start;
    shown.rest = rest;
    return shown;
  }
  const Report& report() const { return *report_; }

  ByteView start;  // the body's start, for the tests made there
  ByteView rest;   // behind every peeled header

 private:
  const Report* report_;
  PeeledBody peeled_;
  bool restIsStart_;
  std::optional<DisplayBody> converted_;
  std::optional<Utf8Sink> sink_;
  std::optional<Report> shown_;
};

}  // namespace cap
