// The JSON object of one message: the descriptor and each peeled header
// read through their layout tables, the kind, the summary's lines and a
// preview.
#include "dispatch/message_json.h"

#include <cstdio>
#include <span>
#include <string_view>

#include "base/json_writer.h"
#include "dispatch/display_charset.h"
#include "mq/envelope_headers.h"
#include "mq/mq_headers.h"
#include "mq/put_time.h"
#include "mq/reason_names.h"

namespace cap {
namespace {

// What a body shows of itself in "preview".
constexpr std::size_t kPreviewLength = 50;
constexpr std::string_view kMasked = "********";

// The name of a feedback value: a feedback code's, else a reason code's (a
// report may carry either), else "(no name)".
const char* feedbackName(std::int32_t code) {
  if (const char* name = feedbackCodeName(code)) return name;
  if (const char* name = reasonCodeName(code)) return name;
  return kNoName;
}

// Writes descriptor-layout fields (the MQMD, the MQDLH, MQXQH and MQMDE) of
// a record as members, integers in `order`: PutDate and PutTime as one PutDateTime.
void writeMdFields(JsonWriter& j, std::span<const FieldRow> fields, ByteView record,
                   ByteOrder order = ByteOrder::Little) {
  std::optional<ByteView> putDate;
  for (const FieldRow& f : fields) {
    const std::string_view name = f.name;
    const ByteView bytes = record.sub(f.offset, f.width);
    if (name == "PutDate") {
      putDate = bytes;
      continue;
    }
    if (name == "PutTime" && putDate) {
      j.key("PutDateTime");
      if (std::optional<std::int64_t> t = putTimeHundredths(*putDate, bytes))
        j.text(isoPutTime(*t));
      else
        j.null();
      continue;
    }
    j.key(name);
    switch (f.show) {
      case Show::Dec32:
      case Show::Hex32w4:
      case Show::Hex32w8:
        j.number(record.i32(f.offset, order));
        break;
      case Show::Id:
      case Show::HexBytes:
        j.hex(bytes);
        break;
      default:
        j.latin1(bytes);
        break;
    }
    if (name == "Feedback") {
      j.key("FeedbackName");
      j.text(feedbackName(record.i32(f.offset, order)));
    }
    if (name == "Reason") {
      j.key("ReasonName");
      j.text(reasonOrFeedbackName(record.i32(f.offset, order)));
    }
  }
}

// Writes the rows of a record layout (MQRFH, MQIIH), every integer in the
// byte order the header's check found.
void writeRows(JsonWriter& j, std::span<const FieldRow> rows, ByteView header, ByteOrder order) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FieldRow& row = rows[i];
    const std::string_view name = row.name;
    if (name.empty()) continue;  // a second look at the bytes of the row before
    j.key(name == "StructId" ? std::string_view("StrucId") : name);
    // A byte field the reports also show in hexadecimal (TranInstanceId)
    // is an id: a hexadecimal string.
    const bool id = i + 1 < rows.size() && rows[i + 1].name[0] == '\0' && rows[i + 1].show == Show::HexBytes;
    switch (id ? Show::HexBytes : row.show) {
      case Show::Text:
        j.latin1(header.sub(row.offset, row.width));
        break;
      case Show::Dec32:
      case Show::Hex32w4:
      case Show::Hex32w8:
        j.number(header.i32(row.offset, order));
        break;
      case Show::Hex8:
        j.number(header.at(row.offset));
        break;
      case Show::HexBytes:
        j.hex(header.sub(row.offset, row.width));
        break;
      case Show::Fixed64:  // no header holds one
        j.null();
        break;
      case Show::Secret: {
        const ByteView secret = header.sub(row.offset, row.width);
        bool blank = true;
        for (std::size_t k = 0; k < secret.size(); ++k)
          if (secret.at(k) != ' ' && secret.at(k) != 0) blank = false;
        j.text(blank ? std::string_view() : kMasked);
        break;
      }
      case Show::Gap:
        break;
      default:
        j.latin1(header.sub(row.offset, row.width));
        break;
    }
  }
}

void writeRfh(JsonWriter& j, ByteView header, std::size_t length, ByteOrder order) {
  const bool version2 = header.i32(rfh::Version.offset, order) == rfh::kVersion2;
  const std::size_t fixed = version2 ? kRfhV2FixedLength : kRfhV1FixedLength;
  std::span<const FieldRow> rows(kRfhRows);
  if (!version2) rows = rows.first(rows.size() - 1);  // no NameValueCCSID
  writeRows(j, rows, header, order);
  const ByteView data = header.sub(0, length);
  if (!version2) {
    j.key("NameValueString");
    j.latin1(data.from(fixed));
    return;
  }
  // Each item: a 4-byte NameValueLength (in the header's byte order) and
  // that many bytes.
  j.key("NameValueData");
  j.beginArray();
  std::size_t at = fixed;
  while (data.has(at, 4)) {
    const std::int32_t n = data.i32(at, order);
    at += 4;
    if (n < 0 || !data.has(at, static_cast<std::size_t>(n))) break;
    j.latin1(data.sub(at, static_cast<std::size_t>(n)));
    at += static_cast<std::size_t>(n);
  }
  j.endArray();
}

void writeHeader(JsonWriter& j, const PeeledHeader& h) {
  j.beginObject();
  j.key("header");
  const ByteView header = h.bytes.sub(0, h.length);
  if (const EnvelopeKind* envelope = envelopeAt(header)) {
    // Its name is the first word of its dump's heading ("MQDLH").
    const std::string_view heading = envelope->heading;
    j.text(heading.substr(0, heading.find(' ')));
    writeMdFields(j, envelope->layout.rows, header, h.order);
    if (envelope->msgDesc) {
      j.key("MsgDesc");
      j.beginObject();
      writeMdFields(j, kMqmdV1.rows, header.sub(kXqhMsgDescOffset, kMqmdV1Length), h.order);
      j.endObject();
    }
  } else if (h.kind->strucId == "RFH ") {
    j.text("MQRFH");
    writeRfh(j, h.bytes, h.length, h.order);
  } else {
    j.text("MQIIH");
    writeRows(j, kIihRows, header, h.order);
  }
  j.endObject();
}

// The lines the summary report writes for the body, without the time
// stamp and the empty line behind the entry.
// A body whose kind carries credentials but that the summary does not know
// (a point-of-sale log) shows "Unknown Message Type:" without its bytes.
// Writes each line of `all` that is not empty as a string: message bytes
// as ISO 8859-1 characters, or text already in UTF-8.
void writeLines(JsonWriter& j, std::string_view all, bool utf8) {
  while (!all.empty()) {
    const std::size_t end = all.find('\n');
    const std::string_view line = all.substr(0, end);
    if (!line.empty()) {
      if (utf8)
        j.text(line);
      else
        j.latin1(ByteView::of(line));
    }
    if (end == std::string_view::npos) break;
    all.remove_prefix(end + 1);
  }
}

// The body behind the headers as the kind tests see it: as it stands, or
// as --convert shows it (`shown`).
struct TestedBody {
  PeeledBody peeled;
  std::optional<DisplayBody> shown;
};

TestedBody testedBody(const PeeledBody& peeled, DataCharset charset, std::optional<std::int32_t> convert) {
  TestedBody t{peeled, std::nullopt};
  if (!convert) return t;
  if (*convert != 0) charset.ccsid = *convert;
  t.shown = displayBody(peeled.rest, charset);
  if (!t.shown) return t;
  const bool restIsStart = peeled.start.size() == peeled.rest.size();
  t.peeled.rest = ByteView::of(t.shown->bytes);
  if (restIsStart) t.peeled.start = t.peeled.rest;
  return t;
}

// Bytes of a shown body as UTF-8, cut after at most `limit` bytes of the
// shown body and never inside a UTF-8 sequence.
std::string shownText(const DisplayBody& shown, ByteView bytes, std::size_t limit) {
  std::size_t n = bytes.size() < limit ? bytes.size() : limit;
  if (!shown.utf8) {
    // Already UTF-8: back off to the start of a sequence.
    while (n > 0 && n < bytes.size() && (bytes.at(n) & 0xC0) == 0x80) --n;
    return std::string(bytes.sub(0, n).chars());
  }
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(shown.utf8->of(bytes.at(i)));
  return out;
}

// The lines the summary report writes for the body, without the time
// stamp and the empty line behind the entry: the dead-letter lines, then
// those of the body (in UTF-8 when --convert showed it converted).
// A body whose kind carries credentials but that the summary does not know
// (a point-of-sale log) shows "Unknown Message Type:" without its bytes.
void writeSummary(JsonWriter& j, const TestedBody& body, const std::string& deadLetter, bool credentials) {
  StringSink text;
  DiscardSink quiet;
  Report plain(text, quiet, quiet);
  std::optional<Utf8Sink> utf8;
  std::optional<Report> mapped;
  if (body.shown && body.shown->utf8) {
    utf8.emplace(text, *body.shown->utf8);
    mapped.emplace(*utf8, quiet, quiet);
  }
  const Report& r = mapped ? *mapped : plain;
  const ByteView rest = body.peeled.rest;
  const MessageKind* kind = messageKind(ReportMode::Summary, body.peeled);
  if (kind)
    kind->summarize(r, rest);
  else if (credentials)
    summarizeUnknownType(r, ByteView());
  else
    summarizeUnknownType(r, rest);
  j.key("summary");
  j.beginArray();
  writeLines(j, deadLetter, false);
  writeLines(j, text.text, body.shown.has_value());
  j.endArray();
}

// The kinds whose body holds credentials that a preview could show.
bool carriesCredentials(const char* kind, ByteView rest) {
  const std::string_view k = kind;
  return k == "ECEDOC" || k == "POS log" || (k == "IDoc" && rest.startsWith("SAPH"));
}

}  // namespace

const char* bodyKindName(const PeeledBody& peeled) {
  if (peeled.broken) return "unknown";
  const MessageKind* kind = messageKind(ReportMode::Detailed, peeled);
  return kind ? kind->name : "unknown";
}

void appendMessageJson(std::string& out, const std::string* file, const Mqmd* md, ByteView body,
                       std::optional<std::int32_t> convert) {
  out.reserve(out.size() + 2048);
  JsonWriter j(out);
  j.beginObject();
  j.key("file");
  if (file)
    j.latin1(ByteView::of(*file));
  else
    j.null();
  j.key("length");
  j.number(static_cast<std::int64_t>(body.size()));
  j.key("MQMD");
  if (md) {
    j.beginObject();
    writeMdFields(j, kMqmdFields, mdView(*md));
    j.endObject();
  } else {
    j.null();
  }
  j.key("headers");
  j.beginArray();
  std::string deadLetter;
  DataCharset charset = charsetOfDescriptor(md);
  PeeledBody peeled = peelHeaders(body, ReportMode::Detailed, [&](const PeeledHeader& h) {
    writeHeader(j, h);
    if (h.kind->strucId == "DLH ") deadLetter += deadLetterReasonLine(h.bytes, h.order);
    charset = charsetBehind(h, charset);
  });
  j.endArray();
  const TestedBody tested = testedBody(peeled, charset, convert);
  const char* kind = bodyKindName(tested.peeled);
  j.key("kind");
  j.text(kind);
  const ByteView rest = tested.peeled.rest;
  const bool credentials = carriesCredentials(kind, rest);
  writeSummary(j, tested, deadLetter, credentials);
  j.key("preview");
  if (credentials)
    j.null();
  else if (tested.shown)
    j.text(shownText(*tested.shown, rest, kPreviewLength));
  else
    j.latin1(rest.sub(0, kPreviewLength));
  j.endObject();
  out += '\n';
}

const char* messageKindName(const Mqmd* md, ByteView body, std::optional<std::int32_t> convert) {
  DataCharset charset = charsetOfDescriptor(md);
  const PeeledBody peeled =
      peelHeaders(body, ReportMode::Detailed, [&](const PeeledHeader& h) { charset = charsetBehind(h, charset); });
  return bodyKindName(testedBody(peeled, charset, convert).peeled);
}

}  // namespace cap
