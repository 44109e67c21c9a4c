// What every harness checks besides the sanitizers: an entry point run twice
// on the same input writes the same bytes to each of its three streams, and
// writes no more than a constant plus a fixed multiple of the input.
//
// A harness runs its entry point through runTwice(); the lambda it passes
// gets a fresh Report whose three sinks keep every byte written. With
// FUZZ_SHOW_SIZE set in the environment each input's size and output size
// are printed on standard error, which is how the bounds stated in the
// harnesses were measured on the worst inputs we could construct.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "base/report.h"

namespace cap::fuzz {

// The three streams of one run.
struct Captured {
  StringSink out, console, error;
  std::size_t total() const { return out.text.size() + console.text.size() + error.text.size(); }
  bool operator==(const Captured& o) const {
    return out.text == o.out.text && console.text == o.console.text && error.text == o.error.text;
  }
};

[[noreturn]] inline void finding(const char* what, std::size_t inputSize, std::size_t outputSize) {
  std::fprintf(stderr, "FINDING: %s (input %zu bytes, output %zu bytes)\n", what, inputSize, outputSize);
  std::abort();
}

// Runs `entry(report)` twice on fresh sinks (the report has the detailed
// option as given) and checks that both runs wrote the same bytes, and that
// they wrote at most `bound` bytes in all. The bound is a number, or a
// function asked after the runs (for a harness whose bound depends on what
// the run made of its input).
template <class Bound, class Entry>
void runTwice(std::size_t inputSize, Bound boundOf, bool detailed, Entry&& entry) {
  Captured first, second;
  for (Captured* c : {&first, &second}) {
    Report report(c->out, c->console, c->error);
    report.detailed = detailed;
    entry(report);
  }
  std::uint64_t bound = 0;
  if constexpr (std::is_invocable_v<Bound>)
    bound = boundOf();
  else
    bound = static_cast<std::uint64_t>(boundOf);
  static const bool show = std::getenv("FUZZ_SHOW_SIZE") != nullptr;
  if (show)
    std::fprintf(stderr, "input %zu output %zu bound %llu\n", inputSize, first.total(),
                 static_cast<unsigned long long>(bound));
  if (!(first == second)) finding("the same input gave different output", inputSize, first.total());
  if (first.total() > bound) finding("output larger than its bound", inputSize, first.total());
}

}  // namespace cap::fuzz
