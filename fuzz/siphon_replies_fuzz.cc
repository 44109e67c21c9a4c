// Fuzz harness: siphon's handling of what a queue manager hands back. A
// scripted set of MQ calls answers from the input: the connection's and the
// open's results, and for each get a completion code, a reason, a data
// length (true or not), descriptor bytes and body bytes; commits and
// back-outs succeed or fail as the input says. siphon runs with options
// chosen by the first byte (drop, detailed reports, without descriptor,
// browse). The input runs out as an empty queue. Besides the sanitizers'
// checks, the same input must give the same output twice, and the output
// must stay within kFixedBound + kPerInputByte bytes per byte handed back:
// the input's bytes, and the zero bytes a get hands back once the input has
// run out (a queue manager may claim any data length up to the buffer it
// was offered, and siphon reports what it claims). Every get consumes at
// least seven input bytes and writes at most a reason line and one detailed
// report (with -d its descriptor dump, about 2.5 KB, is the largest part; a
// body adds at most 330 bytes per byte).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/report.h"
#include "fuzz/fuzz_check.h"
#include "idoc/definition_store.h"
#include "mqi/mq_api.h"
#include "siphon/siphon.h"

namespace {

// The input, read from the front; past its end every read gives zeros.
struct Script {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0, at = 0;
  std::size_t pastEnd = 0;  // zero bytes handed back after the input ran out
  std::uint8_t byte() {
    if (at < size) return data[at++];
    ++pastEnd;
    return 0;
  }
  // n bytes at once: what is left of the input, then zeros.
  void bytes(std::uint8_t* out, std::size_t n) {
    std::size_t taken = n < size - at ? n : size - at;
    if (taken > 0) std::memcpy(out, data + at, taken);
    at += taken;
    if (n > taken) std::memset(out + taken, 0, n - taken);
    pastEnd += n - taken;
  }
  std::int32_t int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  bool done() const { return at >= size; }
} script;

// Reasons a queue manager gives, and one from the input.
MQLONG reason() {
  static const MQLONG kReasons[] = {MQRC_NONE, MQRC_NO_MSG_AVAILABLE, MQRC_TRUNCATED_MSG_FAILED,
                                    MQRC_TRUNCATED_MSG_ACCEPTED, MQRC_CONNECTION_BROKEN, MQRC_ALREADY_CONNECTED,
                                    MQRC_BACKED_OUT, MQRC_UNKNOWN_OBJECT_NAME};
  std::uint8_t pick = script.byte();
  if (pick < 8 * 28) return kReasons[pick % 8];
  return script.int32();
}
MQLONG completion() { return static_cast<MQLONG>(script.byte() % 3); }

void conn(MQCHAR*, MQHCONN* h, MQLONG* cc, MQLONG* rc) {
  *h = 1;
  *cc = script.byte() < 16 ? completion() : MQCC_OK;
  *rc = *cc == MQCC_OK ? MQRC_NONE : reason();
}
void open(MQHCONN, void*, MQLONG, MQHOBJ* h, MQLONG* cc, MQLONG* rc) {
  *h = 2;
  *cc = script.byte() < 16 ? completion() : MQCC_OK;
  *rc = *cc == MQCC_OK ? MQRC_NONE : reason();
}
void get(MQHCONN, MQHOBJ, void* md, void*, MQLONG length, void* buffer, MQLONG* dataLength, MQLONG* cc,
         MQLONG* rc) {
  if (script.done()) {
    *dataLength = 0;
    *cc = MQCC_FAILED;
    *rc = MQRC_NO_MSG_AVAILABLE;
    return;
  }
  *cc = completion();
  *rc = reason();
  // The data length a queue manager claims; a truncation asks for at most
  // 16 KB more (still well past any input), so that the harness does not
  // spend its time printing long runs of zeros.
  std::int32_t claimed = script.int32();
  if (*rc == MQRC_TRUNCATED_MSG_FAILED && claimed > length) claimed = length + 1 + (claimed - length) % (1 << 14);
  *dataLength = claimed;
  // Descriptor bytes: a count, then that many bytes from the front.
  std::size_t mdBytes = script.byte() % 8 == 0 ? 364 : script.byte() % 32;
  for (std::size_t i = 0; i < mdBytes && i < 364; ++i) static_cast<std::uint8_t*>(md)[i] = script.byte();
  // Body bytes: at most what was offered and what is left of the input.
  std::size_t body = static_cast<std::size_t>(claimed < 0 ? 0 : claimed);
  if (body > static_cast<std::size_t>(length)) body = static_cast<std::size_t>(length);
  script.bytes(static_cast<std::uint8_t*>(buffer), body);
}
void cmit(MQHCONN, MQLONG* cc, MQLONG* rc) {
  *cc = script.byte() < 8 ? MQCC_FAILED : MQCC_OK;
  *rc = *cc == MQCC_OK ? MQRC_NONE : reason();
}
void back(MQHCONN, MQLONG* cc, MQLONG* rc) {
  *cc = MQCC_OK;
  *rc = MQRC_NONE;
}
void close(MQHCONN, MQHOBJ*, MQLONG, MQLONG* cc, MQLONG* rc) {
  *cc = MQCC_OK;
  *rc = script.byte() < 8 ? reason() : MQRC_NONE;
}
void disc(MQHCONN*, MQLONG* cc, MQLONG* rc) {
  *cc = MQCC_OK;
  *rc = MQRC_NONE;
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
  cap::mqi::MqApi api{conn, open, get, cmit, back, close, disc, nullptr};
  cap::mqi::MqApiSource source = [&api](std::string&) { return &api; };
  // Batches close by count only, so that the clock never changes which
  // calls are made.
  const cap::BatchLimits limits{200, 1L << 40};
  std::size_t pastEnd = 0;
  auto bound = [&] { return kFixedBound + kPerInputByte * (size + pastEnd); };
  cap::fuzz::runTwice(size, bound, false, [&](const cap::Report& report) {
    script = Script{data + 1, size - 1, 0};
    // No IDoc definitions: an IDoc body is reported as one whose type is
    // not defined, without reading a definition file on every get (the
    // reports with definitions are print_message_fuzz's work), and without
    // waiting for the definition lock that other processes may hold.
    cap::DefinitionStore definitions("/nonexistent-definition-directory/", std::chrono::milliseconds(0));
    cap::runSiphon(args, source, cap::SiphonIo{report.console(), report.error()}, definitions, limits);
    pastEnd = script.pastEnd;
  });
  return 0;
}
