// Where everything the report library writes goes.
//
// A Report bundles three sinks: the report stream (standard output or a
// report file), standard output for progress lines and notices, and
// standard error for the IDoc engine's failures. In the programs they are
// FILE streams (the report stream and standard output may be the same
// stream); in tests they are strings, so that every byte of all three can be
// checked. The report options that every formatter reads travel with it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_view.h"
#include "base/terminal_text.h"

namespace cap {

struct RecordLayout;

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
  // Whether every write so far reached its destination.
  virtual bool ok() const { return true; }
};

// A FILE stream. Given the character set of a terminal, it is a terminal's
// stream: every write leaves with its control bytes shown as "?"
// (base/terminal_text.h), and a UTF-8 sequence cut by a write waits for the
// next write or the flush. Without one, every byte goes out as it is.
class FileSink final : public Sink {
 public:
  explicit FileSink(std::FILE* f, std::optional<TerminalCharset> terminal = std::nullopt) : f_(f) {
    if (terminal) terminal_.emplace(*terminal);
  }
  void write(std::string_view bytes) override;
  void flush() override;
  bool ok() const override { return ok_; }
  std::FILE* file() const { return f_; }
  // Writes what a terminal's stream holds back, without flushing: for a
  // caller that flushes the FILE itself.
  void writeHeld();

 private:
  void put(std::string_view bytes);

  std::FILE* f_;
  bool ok_ = true;
  std::optional<TerminalFilter> terminal_;
  std::string shown_;  // a terminal's write, filtered
};

// Standard error that lets standard output go first: every write flushes
// `first` (standard output), then writes and flushes the error stream, so
// that a console, a pipe or a file that receives both streams shows each
// failure after the report lines that led to it, not inside them.
class OrderedErrorSink final : public Sink {
 public:
  OrderedErrorSink(Sink& error, Sink& first) : error_(error), first_(first) {}
  void write(std::string_view bytes) override {
    if (bytes.empty()) return;
    first_.flush();
    error_.write(bytes);
    error_.flush();
  }
  void flush() override { error_.flush(); }
  bool ok() const override { return error_.ok(); }

 private:
  Sink& error_;
  Sink& first_;
};

// Drops everything written to it.
class DiscardSink final : public Sink {
 public:
  void write(std::string_view) override {}
};

class StringSink final : public Sink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

class Report {
 public:
  Report(Sink& out, Sink& console, Sink& error) : out_(&out), con_(&console), err_(&error) {}

  Sink& out() const { return *out_; }
  Sink& console() const { return *con_; }
  Sink& error() const { return *err_; }
  void setOut(Sink& out) { out_ = &out; }

  // printf-style writes to the report stream and standard output. Each is
  // one formatted write, as the reports expect.
  void printf(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void consolef(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void write(std::string_view bytes) const { out_->write(bytes); }

  // "Detailed Report" (-d): blank field lines and the MQ header dumps.
  bool detailed = false;
  // The IMS delivery update record layout of this program; null means the
  // byte-packed layout of capview.
  const RecordLayout* deliveryLayout = nullptr;

 private:
  Sink* out_;
  Sink* con_;
  Sink* err_;
};

// Formats into a string (the C library's rules for every conversion).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatv(const char* fmt, std::va_list ap) __attribute__((format(printf, 1, 0)));

}  // namespace cap
