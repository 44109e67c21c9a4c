// The capview front end: command line, the at-sign form, pattern expansion,
// loading each capture file and handing it to the detailed or the summary
// report.
#include "capview/capview.h"

#include <cctype>
#include <cstdio>

#include "capture/capture_file.h"
#include "dispatch/dispatch.h"
#include "dispatch/display_charset.h"
#include "dispatch/message_json.h"
#include "dispatch/queue_stats.h"
#include "dispatch/summary.h"
#include "idoc/definition_store.h"
#include "mq/mqmd.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/patterns.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace cap {
namespace {

constexpr int kExitOutputFile = 1;

constexpr const char* kBanner = "Capview Jul  2 2001\n";
constexpr const char* kUsage[] = {
    "Required parameter missing\n",   "\nSyntax:  capview FileName.cap [-s] [-d] [-oOutFile]",
    "\n         -s  Summary Report",  "\n         -d  Detailed Report",
    "\n         -o  Output FileName", "\n",
};
constexpr LongOption kLongOptions[] = {
    {"body", OptionValue::None, "", "After each report, the body behind its MQ headers as text"},
    {"hex", OptionValue::None, "", "After each report, the whole body as a hex dump"},
    {"json", OptionValue::None, "", "One line of JSON per message in place of the reports"},
    {"stats", OptionValue::None, "", "Counts and histograms over all messages in place of the reports"},
    {"convert", OptionValue::Optional, "CCSID", "Show the body in its character set (or CCSID's) as UTF-8"},
    kHelpOption,
    kVersionOption,
};

// Lines held back and written to `to` in large pieces: with --json the
// progress lines go to standard error, which would otherwise flush standard
// output and itself at every line. Their order among themselves stays.
class HeldLines final : public Sink {
 public:
  explicit HeldLines(Sink& to) : to_(to) {}
  ~HeldLines() override { flush(); }
  void write(std::string_view bytes) override {
    held_.append(bytes);
    if (held_.size() >= kHeldBytes) flush();
  }
  void flush() override {
    if (!held_.empty()) to_.write(held_);
    held_.clear();
    to_.flush();
  }
  bool ok() const override { return to_.ok(); }

 private:
  static constexpr std::size_t kHeldBytes = 64 * 1024;
  Sink& to_;
  std::string held_;
};

// Lists an environment variable's value, one piece a line, split at ";" and
// ",". The name's letter case is ignored.
void printEnvironmentList(Sink& console, const std::string& atArgument) {
  std::string name = atArgument.substr(1);
  console.write(name + "=\n");
  std::optional<std::string> value = platform::environmentValue(name);
  if (!value) return;
  std::size_t start = 0;
  while (start < value->size()) {
    std::size_t end = value->find_first_of(";,", start);
    if (end == std::string::npos) end = value->size();
    if (end > start) console.write(value->substr(start, end - start) + "\n");
    start = end + 1;
  }
}

// What each capture file is handed to.
struct Output {
  bool summary = false;
  BodyDisplay show;
  bool json = false;
  QueueStats* stats = nullptr;  // --stats
};

// What --convert asks of the summary, the JSON line and the statistics.
std::optional<std::int32_t> convertOf(const BodyDisplay& show) {
  return show.convert ? std::optional<std::int32_t>(show.ccsid) : std::nullopt;
}

// Loads one capture file and hands it to one of the two reports, the JSON
// line or the statistics.
void reportCaptureFile(const Report& r, DefinitionStore& definitions, const std::string& path, const Output& output) {
  r.console().write("Processing " + path + "\n");
  platform::FileData file = platform::readWholeFile(path);
  if (file.status == platform::FileData::CannotOpen) {
    // The line of the report stays as it is; the reason goes beside it.
    r.console().write("Unable to open " + path + "\n");
    r.error().write("Unable to open " + path + ": " + file.why + "\n");
    return;
  }
  if (file.status != platform::FileData::Ok) {
    // Too large to be held in memory, or failing part way: skipped, but
    // never without a word.
    r.error().write("Unable to read " + path + "\n");
    return;
  }
  CaptureParts capture = splitCapture(MutableBytes(file.bytes.get(), file.size));
  const Mqmd* md = capture.hasDescriptor ? &capture.md : nullptr;
  if (output.stats) {
    output.stats->add(path, md, capture.body, convertOf(output.show));
  } else if (output.json) {
    std::string line;
    appendMessageJson(line, &path, md, capture.body, convertOf(output.show));
    r.write(line);
  } else if (output.summary) {
    summarizeMessage(r, capture.md, capture.body, platform::localTimeNow, convertOf(output.show));
  } else {
    printMessage(r, definitions, &capture.md, capture.body, output.show);
  }
}

// Reports every file that matches one pattern (its matches in `names`).
void reportFiles(const Report& r, DefinitionStore& definitions, const std::string& pattern,
                 const std::vector<std::string>& names, const Output& output) {
  std::string prefix = platform::directoryPrefix(pattern);
  if (names.empty()) {
    // Nothing matches: the pattern itself is tried, and fails to open.
    reportCaptureFile(r, definitions, pattern, output);
    return;
  }
  for (const std::string& name : names) reportCaptureFile(r, definitions, prefix + name, output);
}

bool isEnvironmentListing(const std::string& pattern) { return !pattern.empty() && pattern[0] == '@'; }

// Whether the existing report file is one of the files that the patterns
// match (or, for a pattern that matches nothing, the file it names): then
// opening it for the reports would destroy an input before it is read.
// The identity of the file a path names (links followed), or none.
std::optional<platform::FileIdentity> identityOf(const std::string& path) {
  std::optional<platform::FileInfo> info = platform::fileInfo(path, platform::Links::Follow);
  if (!info) return std::nullopt;
  return info->identity;
}

bool reportFileIsAnInput(const std::string& reportFile, const std::vector<std::string>& patterns,
                         const std::vector<std::vector<std::string>>& matches) {
  const std::optional<platform::FileIdentity> report = identityOf(reportFile);
  if (!report) return false;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (isEnvironmentListing(patterns[i])) continue;
    if (matches[i].empty()) {
      if (identityOf(patterns[i]) == report) return true;
      continue;
    }
    const std::string prefix = platform::directoryPrefix(patterns[i]);
    for (const std::string& name : matches[i])
      if (identityOf(prefix + name) == report) return true;
  }
  return false;
}

}  // namespace

ParseOutcome parseCapviewArguments(const std::vector<std::string>& args, CapviewOptions& options) {
  if (args.empty()) return ParseOutcome::MissingArgument;
  switch (infoRequest(args)) {
    case InfoRequest::Help:
      return ParseOutcome::Help;
    case InfoRequest::Version:
      return ParseOutcome::Version;
    case InfoRequest::None:
      break;
  }
  options.patterns.push_back(args[0]);
  std::string firstDisplay;  // the first of --body and --hex, for a refusal beside -s, --json or --stats
  std::string firstJson, firstStats;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') {
      options.patterns.push_back(a);  // further patterns; "/..." is a path
      continue;
    }
    if (isLongOption(a)) {
      const LongOptionRead read = readLongOption(kLongOptions, args, i);
      if (read.outcome == LongOptionRead::Ok) {
        // --help and --version are answered before the scan.
        const std::string_view name = read.option->name;
        if (name == "body") options.bodyText = true;
        if (name == "hex") options.hex = true;
        if (name == "json") options.json = true;
        if (name == "stats") options.stats = true;
        if ((name == "body" || name == "hex") && firstDisplay.empty()) firstDisplay = a;
        if (name == "json" && firstJson.empty()) firstJson = a;
        if (name == "stats" && firstStats.empty()) firstStats = a;
        if (name == "convert") {
          const std::optional<std::int32_t> ccsid = convertOptionCcsid(read.value);
          if (!ccsid) {
            options.refusal = {convertOptionRefusal(a), ""};
            return ParseOutcome::Refused;
          }
          options.convert = true;
          options.convertCcsid = *ccsid;
        }
        continue;
      }
      options.refusal = refusalOf(read, a);
      return ParseOutcome::Refused;
    }
    char letter = a.size() > 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(a[1]))) : '\0';
    switch (letter) {
      case 's':
        options.summary = true;
        break;
      case 'd':
        options.detailed = true;
        break;
      case 'o': {
        std::string value = a.substr(2);
        if (!value.empty() && value[0] == ':') value.erase(0, 1);
        if (value.empty()) return ParseOutcome::InvalidFilename;
        options.outputFile = value;
        break;
      }
      default:
        break;  // other letters are ignored
    }
  }
  auto refuse = [&options](const std::string& option, const std::string& with) {
    options.refusal = {option + " cannot be used with " + with + "\n", ""};
    return ParseOutcome::Refused;
  };
  if (!firstDisplay.empty()) {
    if (options.summary) return refuse(firstDisplay, "-s (the summary report)");
    if (options.json) return refuse(firstDisplay, firstJson);
    if (options.stats) return refuse(firstDisplay, firstStats);
  }
  if (options.json && options.stats) return refuse(firstJson, firstStats);
  return ParseOutcome::Ok;
}

int runCapview(const std::vector<std::string>& args, Sink& console, Sink& error, DefinitionStore& definitions,
               std::optional<std::int64_t> runStart) {
  CapviewOptions options;
  const ParseOutcome outcome = parseCapviewArguments(args, options);
  // JSON on standard output leaves it to the JSON alone: the banner, the
  // progress lines and the listings go to standard error, as they are, and
  // so does every failure, in the same order.
  const bool linesApart = outcome == ParseOutcome::Ok && options.json && !options.outputFile;
  HeldLines held(error);
  Sink& lines = linesApart ? static_cast<Sink&>(held) : console;
  Sink& failures = linesApart ? static_cast<Sink&>(held) : error;
  lines.write(kBanner);
  switch (outcome) {
    case ParseOutcome::MissingArgument:
      for (const char* part : kUsage) console.write(part);
      return kExitUsage;
    case ParseOutcome::InvalidFilename:
      console.write("Invalid filename\n");
      return kExitUsage;
    case ParseOutcome::Refused:
      writeRefusal(console, error, options.refusal, kUsage);
      return kExitUsage;
    case ParseOutcome::Help:
      writeHelp(console, kUsage, kLongOptions);
      return 0;
    case ParseOutcome::Version:
      writeVersion(console, "capview");
      return 0;
    case ParseOutcome::Ok:
      break;
  }

  // With a report file, every pattern is expanded before the report file
  // is created, so that a report file that is also an input is refused
  // before any file is touched. Without one, each pattern is expanded when
  // its turn comes.
  std::vector<std::vector<std::string>> matches(options.patterns.size());
  std::vector<bool> expanded(options.patterns.size(), false);
  if (options.outputFile) {
    for (std::size_t i = 0; i < options.patterns.size(); ++i) {
      if (isEnvironmentListing(options.patterns[i])) continue;
      matches[i] = platform::expandPattern(options.patterns[i]);
      expanded[i] = true;
    }
    if (reportFileIsAnInput(*options.outputFile, options.patterns, matches)) {
      error.write("Report file " + *options.outputFile + " is also an input file\n");
      return kExitOutputFile;
    }
  }

  Report report(console, lines, failures);
  report.detailed = options.detailed;
  std::optional<QueueStats> stats;
  if (options.stats) stats.emplace(runStart ? *runStart : platform::wallClockNanoseconds() / 10'000'000);
  const Output output{options.summary,
                      {options.bodyText, options.hex, options.convert, options.convertCcsid},
                      options.json,
                      stats ? &*stats : nullptr};
  int exitCode = 0;
  std::FILE* file = nullptr;
  std::optional<FileSink> fileSink;
  bool streamReady = false;
  for (std::size_t i = 0; i < options.patterns.size(); ++i) {
    const std::string& pattern = options.patterns[i];
    if (isEnvironmentListing(pattern)) {
      printEnvironmentList(lines, pattern);
      continue;
    }
    if (!streamReady && options.outputFile) {
      // The report file is opened once, before the first search.
      const platform::Status opened = platform::openReportFile(*options.outputFile, file);
      if (opened.ok()) {
        fileSink.emplace(file, platform::terminalCharsetOf(file));
        report.setOut(*fileSink);
      } else {
        error.write("Unable to open " + *options.outputFile + ": " + opened.text() + "\n");
        exitCode = kExitOutputFile;
      }
    }
    streamReady = true;
    if (!expanded[i]) matches[i] = platform::expandPattern(pattern);
    reportFiles(report, definitions, pattern, matches[i], output);
    matches[i] = std::vector<std::string>();  // the names are needed no more
  }
  if (stats) stats->write(report.out());
  if (file) {
    fileSink->flush();
    bool written = fileSink->ok();
    if (std::fclose(file) != 0) written = false;
    if (!written) {
      error.write("Unable to write " + *options.outputFile + "\n");
      exitCode = kExitOutputFile;
    }
  }
  return exitCode;
}

}  // namespace cap
