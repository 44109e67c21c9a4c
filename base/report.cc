// Sinks and the formatted writes of Report.
#include "base/report.h"

#include <cstdarg>

namespace cap {

// The text is formatted into a 1024-byte buffer first; when vsnprintf reports n of 1024 or more
// (say 1500), it is formatted again from the copy into a string of n+1 bytes, room for the
// terminator, then cut to n. A negative n gives an empty string.
std::string formatv(const char* fmt, std::va_list ap) {
  char small[1024];
  std::va_list again;
  // The first vsnprintf uses up `ap`, so the second pass needs a list of its own.
  va_copy(again, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  if (n < 0) {
    va_end(again);
    return std::string();
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    return std::string(small, static_cast<std::size_t>(n));
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, again);
  va_end(again);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

void FileSink::put(std::string_view bytes) {
  if (bytes.empty()) return;
  // Once a write comes up short, ok_ stays false for good.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) ok_ = false;
}

void FileSink::write(std::string_view bytes) {
  if (!terminal_) {
    put(bytes);
    return;
  }
  // shown_ is reused from write to write and cleared, so only this write's filtered bytes go out.
  shown_.clear();
  terminal_->filter(bytes, shown_);
  put(shown_);
}

void FileSink::writeHeld() {
  if (!terminal_) return;
  shown_.clear();
  terminal_->finish(shown_);
  put(shown_);
}

void FileSink::flush() {
  // Held bytes go out first, so a sequence cut at the end still reaches the FILE before it is
  // flushed.
  writeHeld();
  if (std::fflush(f_) != 0) ok_ = false;
}

std::string format(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::string s = formatv(fmt, ap);
  va_end(ap);
  return s;
}

#define CAP_FORMAT_TO(sink)         \
  std::va_list ap;                  \
  va_start(ap, fmt);                \
  std::string s = formatv(fmt, ap); \
  va_end(ap);                       \
  (sink).write(s)

void Report::printf(const char* fmt, ...) const { CAP_FORMAT_TO(*out_); }
void Report::consolef(const char* fmt, ...) const { CAP_FORMAT_TO(*con_); }

#undef CAP_FORMAT_TO

}  // namespace cap
