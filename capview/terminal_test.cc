// capview on a terminal: the bytes of a hostile capture file and of file
// names reach the screen with every control shown as "?", in a UTF-8 locale
// and in another one, while a pipe gets every byte as it stands. capview
// runs as a real program on a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/terminal_controls.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::OnTerminal;
using testing::RunResult;

const std::string kBanner = "Capview Jul  2 2001\n";
const std::string kOsc = "\x1b]0;title\x07";
const std::string kCsi = "\x1b[2J";

class CapviewOnATerminal : public ::testing::Test {
 protected:
  testing::RunOptions options(std::vector<std::string> args, const std::string& lang) const {
    testing::RunOptions o;
    o.program = testing::builtProgram("capview");
    o.args = std::move(args);
    o.workDir = dir.string();
    o.env = {"LC_ALL=", "LC_CTYPE=", "LANG=" + lang, "TZ=UTC", "XDG_RUNTIME_DIR=" + dir.string()};
    return o;
  }
  RunResult onTerminal(std::vector<std::string> args, const std::string& lang,
                       OnTerminal streams = OnTerminal::OutputAndError) const {
    return testing::runOnTerminal(options(std::move(args), lang), streams);
  }
  RunResult throughPipes(std::vector<std::string> args, const std::string& lang) const {
    return testing::runProgram(options(std::move(args), lang));
  }

  testing::TempDir temp{"capview-terminal"};
  fs::path dir = temp.path();
};

TEST_F(CapviewOnATerminal, NoControlOfAMessageReachesTheScreenInAnyReport) {
  testing::writeFile(dir / "dead.CAP", testing::hostileDeadLetter());
  struct Locale {
    const char* lang;
    bool utf8;
    std::string body;  // the unknown body as the report shows it
  } locales[] = {
      {"C.UTF-8", true, testing::hostileBodyShown(true)},
      {"C", false, testing::hostileBodyShown(false)},
  };
  for (const Locale& l : locales) {
    for (const char* mode : {"", "-d", "-s"}) {
      SCOPED_TRACE(std::string(l.lang) + " " + mode);
      std::vector<std::string> args{"./dead.CAP"};
      if (*mode) args.push_back(mode);
      RunResult shown = onTerminal(args, l.lang);
      RunResult piped = throughPipes(args, l.lang);
      EXPECT_EQ(shown.exitCode, 0);
      EXPECT_EQ(testing::firstControl(shown.out, l.utf8), "");
      EXPECT_NE(shown.out.find(testing::kHostileDeadLetterLineShown), std::string::npos) << shown.out;
      // The summary shows the body on a line under its heading.
      const std::string unknown = std::string(mode) == "-s" ? "Unknown Message Type:\n" + l.body + "\n"
                                                            : "Unknown Message Type:  '" + l.body + "'\n";
      EXPECT_NE(shown.out.find(unknown), std::string::npos) << shown.out;
      // One byte for one byte: every line keeps its length and its end.
      EXPECT_EQ(shown.out.size(), piped.out.size() + piped.err.size());
      // A pipe gets the bytes as they stand.
      EXPECT_NE(piped.out.find("destination queue " + kOsc + kCsi + " at"), std::string::npos);
      EXPECT_NE(piped.out.find("Order \xc2\x9b"
                               "2J \x9b"
                               "1m \x90q \xc3\x84"),
                std::string::npos);
    }
  }
}

// With --convert every byte of a mainframe body is turned into a character
// first: the controls of EBCDIC (ESC is X'27' in CCSID 500, and C1
// controls have byte values too) must not reach the screen either, in any
// report and in the whole body's text.
TEST_F(CapviewOnATerminal, NoControlOfAConvertedBodyReachesTheScreen) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  testing::writeFile(dir / "ebcdic.CAP", every + every);
  for (const char* lang : {"C.UTF-8", "C"}) {
    for (std::vector<std::string> extra : std::vector<std::vector<std::string>>{{}, {"-d"}, {"-s"}, {"--body"}}) {
      std::vector<std::string> args{"./ebcdic.CAP", "--convert=500"};
      args.insert(args.end(), extra.begin(), extra.end());
      SCOPED_TRACE(std::string(lang) + " " + (extra.empty() ? "" : extra[0]));
      RunResult shown = onTerminal(args, lang);
      EXPECT_EQ(shown.exitCode, 0);
      EXPECT_EQ(testing::firstControl(shown.out, std::string(lang) == "C.UTF-8"), "");
    }
  }
}

TEST_F(CapviewOnATerminal, LettersInANameShowInAUtf8LocaleAndControlsInANameNever) {
  testing::writeFile(dir / "\xc3\x84 \xc3\x9f \xe2\x82\xac.CAP", "Hello");
  fs::create_directory(dir / (kCsi + ".CAP"));
  const std::vector<std::string> args{"./*.CAP"};
  // Byte-wise order: the ESC of the folder's name comes first.
  RunResult utf8 = onTerminal(args, "en_US.UTF-8");
  EXPECT_EQ(utf8.out, kBanner +
                          "Processing ./?[2J.CAP\nUnable to open ./?[2J.CAP\n"
                          "Unable to open ./?[2J.CAP: Is a directory\n"
                          "Processing ./\xc3\x84 \xc3\x9f \xe2\x82\xac.CAP\nUnknown Message Type:  'Hello'\n");
  RunResult other = onTerminal(args, "C");
  EXPECT_EQ(other.out, kBanner +
                           "Processing ./?[2J.CAP\nUnable to open ./?[2J.CAP\n"
                           "Unable to open ./?[2J.CAP: Is a directory\n"
                           "Processing ./\xc3? \xc3? \xe2?\xac.CAP\nUnknown Message Type:  'Hello'\n");
  // Each stream is looked at on its own: standard error to a pipe keeps
  // the name as it stands.
  RunResult split = onTerminal(args, "C.UTF-8", OnTerminal::Output);
  EXPECT_EQ(split.out, kBanner +
                           "Processing ./?[2J.CAP\nUnable to open ./?[2J.CAP\n"
                           "Processing ./\xc3\x84 \xc3\x9f \xe2\x82\xac.CAP\nUnknown Message Type:  'Hello'\n");
  EXPECT_EQ(split.err, "Unable to open ./" + kCsi + ".CAP: Is a directory\n");
  RunResult piped = throughPipes(args, "C.UTF-8");
  EXPECT_EQ(piped.out, kBanner + "Processing ./" + kCsi + ".CAP\nUnable to open ./" + kCsi +
                           ".CAP\nProcessing ./\xc3\x84 \xc3\x9f \xe2\x82\xac.CAP\nUnknown Message Type:  'Hello'\n");
}

// A report file that is a terminal is a terminal's stream too, while
// standard output to a pipe gets the name as it stands.
TEST_F(CapviewOnATerminal, AReportFileOnATerminalIsFilteredToo) {
  testing::writeFile(dir / (kCsi + ".CAP"), testing::hostileDeadLetter());
  RunResult r = testing::runOnTerminal(options({"./*.CAP", "-o/dev/stderr"}, "C.UTF-8"), OnTerminal::Error);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kBanner + "Processing ./" + kCsi + ".CAP\n");
  EXPECT_EQ(testing::firstControl(r.err, true), "");
  EXPECT_NE(r.err.find("destination queue ?]0;title??[2J at queue manager QM1\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Unknown Message Type:  'Order ??2J ?1m ?q \xc3\x84 \xc3\x9f \xe2\x82\xac'\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace cap
