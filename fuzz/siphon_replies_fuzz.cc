// Fuzz harness: siphon's handling of what a queue manager hands back. The
// queue manager in memory of the tests (mqi/fake_mq.h) answers from the
// input: the connection's and the open's results, and for each get a
// completion code, a reason, a data length (true or not), descriptor bytes
// and body bytes; commits succeed or fail and closes give reasons as the
// input says. siphon runs with options chosen by the first byte (drop,
// detailed reports, without descriptor, browse). The input runs out as an
// empty queue. Besides the sanitizers' checks, the same input must give the
// same output twice, and the output must stay within kFixedBound +
// kPerInputByte bytes per byte handed back: the input's bytes, and the zero
// bytes a get hands back once the input has run out (a queue manager may
// claim any data length up to the buffer it was offered, and siphon reports
// what it claims). Every get consumes at least seven input bytes and writes
// at most a reason line and one detailed report (with -d its descriptor
// dump, about 2.5 KB, is the largest part; a body adds at most 330 bytes
// per byte).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/report.h"
#include "fuzz/fuzz_check.h"
#include "idoc/definition_store.h"
#include "mqi/fake_mq.h"
#include "siphon/siphon.h"

namespace {

using cap::mqi::FakeMq;
using cap::mqi::MqCall;

// The input, read from the front; past its end every read gives zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() {
    if (at_ < size_) return data_[at_++];
    ++pastEnd_;
    return 0;
  }
  // n bytes at once: what is left of the input, then zeros.
  std::string bytes(std::size_t n) {
    const std::size_t taken = n < size_ - at_ ? n : size_ - at_;
    std::string out(reinterpret_cast<const char*>(data_ + at_), taken);
    at_ += taken;
    out.resize(n, '\0');
    pastEnd_ += n - taken;
    return out;
  }
  std::int32_t int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  bool done() const { return at_ >= size_; }
  // Zero bytes handed back after the input ran out.
  std::size_t pastEnd() const { return pastEnd_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
  std::size_t pastEnd_ = 0;
};

// Reasons a queue manager gives, and one from the input.
MQLONG reason(Input& in) {
  static const MQLONG kReasons[] = {MQRC_NONE,
                                    MQRC_NO_MSG_AVAILABLE,
                                    MQRC_TRUNCATED_MSG_FAILED,
                                    MQRC_TRUNCATED_MSG_ACCEPTED,
                                    MQRC_CONNECTION_BROKEN,
                                    MQRC_ALREADY_CONNECTED,
                                    MQRC_BACKED_OUT,
                                    MQRC_UNKNOWN_OBJECT_NAME};
  std::uint8_t pick = in.byte();
  if (pick < 8 * 28) return kReasons[pick % 8];
  return in.int32();
}
MQLONG completion(Input& in) { return static_cast<MQLONG>(in.byte() % 3); }

// A connection or an open: mostly fine, now and then a completion code and
// a reason from the input.
FakeMq::Reply mostlyFine(Input& in) {
  FakeMq::Reply r;
  r.cc = in.byte() < 16 ? completion(in) : MQCC_OK;
  r.reason = r.cc == MQCC_OK ? MQRC_NONE : reason(in);
  return r;
}

// A get: a completion code, a reason, the data length claimed, descriptor
// bytes and body bytes.
FakeMq::Reply getReply(Input& in, MQLONG offered) {
  FakeMq::Reply r;
  if (in.done()) {
    r.cc = MQCC_FAILED;
    r.reason = MQRC_NO_MSG_AVAILABLE;
    r.handed = FakeMq::Handed{};
    return r;
  }
  r.cc = completion(in);
  r.reason = reason(in);
  FakeMq::Handed h;
  // The data length a queue manager claims; a truncation asks for at most
  // 16 KB more (still well past any input), so that the harness does not
  // spend its time printing long runs of zeros.
  std::int32_t claimed = in.int32();
  if (r.reason == MQRC_TRUNCATED_MSG_FAILED && claimed > offered)
    claimed = offered + 1 + (claimed - offered) % (1 << 14);
  h.dataLength = claimed;
  // Descriptor bytes: a count, then that many bytes from the front.
  const std::size_t mdBytes = in.byte() % 8 == 0 ? 364 : in.byte() % 32;
  for (std::size_t i = 0; i < mdBytes; ++i) h.descriptor.push_back(static_cast<char>(in.byte()));
  // Body bytes: at most what was offered and what is left of the input.
  std::size_t body = static_cast<std::size_t>(claimed < 0 ? 0 : claimed);
  if (body > static_cast<std::size_t>(offered)) body = static_cast<std::size_t>(offered);
  h.body = in.bytes(body);
  r.handed = std::move(h);
  return r;
}

// Every answer but those of MQBACK and MQDISC (which succeed) comes from
// the input.
std::optional<FakeMq::Reply> replyFrom(Input& in, const FakeMq::Call& call) {
  switch (call.kind) {
    case MqCall::Conn:
    case MqCall::Open:
      return mostlyFine(in);
    case MqCall::Get:
      return getReply(in, call.bufferLength);
    case MqCall::Cmit: {
      FakeMq::Reply r;
      r.cc = in.byte() < 8 ? MQCC_FAILED : MQCC_OK;
      r.reason = r.cc == MQCC_OK ? MQRC_NONE : reason(in);
      return r;
    }
    case MqCall::Close: {
      FakeMq::Reply r;
      r.reason = in.byte() < 8 ? reason(in) : MQRC_NONE;
      return r;
    }
    case MqCall::Put:
    case MqCall::Back:
    case MqCall::Disc:
      break;
  }
  return std::nullopt;
}

}  // namespace

constexpr std::uint64_t kFixedBound = 8192;
constexpr std::uint64_t kPerInputByte = 512;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::string> kRuns[] = {
      {"Q1"},
      {"Q1", "-f", "-c:0"},
      {"Q1", "-f", "-c:0", "-d"},
      {"Q1", "-f", "-c:0", "-x"},
      {"Q1", "-b", "-f", "-c:0"},
      {"Q1", "-c:3"},
  };
  const std::vector<std::string>& args = kRuns[data[0] % (sizeof kRuns / sizeof kRuns[0])];
  // Batches close by count only, so that the clock never changes which
  // calls are made.
  const cap::BatchLimits limits{200, 1L << 40};
  std::size_t pastEnd = 0;
  auto bound = [&] { return kFixedBound + kPerInputByte * (size + pastEnd); };
  cap::fuzz::runTwice(size, bound, false, [&](const cap::Report& report) {
    Input input(data + 1, size - 1);
    FakeMq qm;
    qm.answer = [&input](const FakeMq::Call& call) { return replyFrom(input, call); };
    // No IDoc definitions: an IDoc body is reported as one whose type is
    // not defined, without reading a definition file on every get (the
    // reports with definitions are print_message_fuzz's work), and without
    // waiting for the definition lock that other processes may hold.
    cap::DefinitionStore definitions("/nonexistent-definition-directory/", std::chrono::milliseconds(0));
    cap::runSiphon(args, qm.source(), cap::SiphonIo{report.console(), report.error()}, definitions, limits);
    pastEnd = input.pastEnd();
  });
  return 0;
}
