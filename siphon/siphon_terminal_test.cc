// siphon -f on a terminal: the report of a hostile dead letter from the
// local queue manager reaches the screen with every control shown as "?",
// in a UTF-8 locale and in another one; a pipe gets every byte as it
// stands. siphon runs as a real program on a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/terminal_controls.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::OnTerminal;
using testing::RunResult;

const std::string kOsc = "\x1b]0;title\x07";
const std::string kCsi = "\x1b[2J";

class SiphonOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // On the queue the way a person puts it there: a capture file copied
    // into the queue's folder.
    testing::writeFile(root / "QM1" / "DLQ" / "m00000001", testing::hostileDeadLetter());
    fs::create_directories(work);
  }
  testing::RunOptions options(std::vector<std::string> args, const std::string& lang) const {
    testing::RunOptions o;
    o.program = testing::builtProgram("siphon");
    o.args = std::move(args);
    o.workDir = work.string();
    o.env = {"LC_ALL=",
             "LC_CTYPE=",
             "LANG=" + lang,
             "TZ=UTC",
             "SIPHON_QM_ROOT=" + root.string(),
             "XDG_RUNTIME_DIR=" + work.string()};
    return o;
  }

  testing::TempDir temp{"siphon-terminal"};
  fs::path root = temp.path() / "qmroot";
  fs::path work = temp.path() / "work";
};

TEST_F(SiphonOnATerminal, NoControlOfAMessageReachesTheScreen) {
  struct Locale {
    const char* lang;
    bool utf8;
    std::string body;  // the unknown body as the report shows it
  } locales[] = {
      {"C.UTF-8", true, testing::hostileBodyShown(true)},
      {"POSIX", false, testing::hostileBodyShown(false)},
  };
  for (const Locale& l : locales) {
    for (const char* detail : {"", "-d"}) {
      SCOPED_TRACE(std::string(l.lang) + " " + detail);
      // Browsed, so that the message stays for the next run.
      std::vector<std::string> args{"DLQ", "-f", "-b"};
      if (*detail) args.push_back(detail);
      RunResult shown = testing::runOnTerminal(options(args, l.lang), OnTerminal::OutputAndError);
      RunResult piped = testing::runProgram(options(args, l.lang));
      EXPECT_EQ(shown.exitCode, 0) << shown.out;
      EXPECT_EQ(testing::firstControl(shown.out, l.utf8), "");
      EXPECT_NE(shown.out.find(testing::kHostileDeadLetterLineShown), std::string::npos) << shown.out;
      EXPECT_NE(shown.out.find("Unknown Message Type:  '" + l.body + "'\n"), std::string::npos) << shown.out;
      EXPECT_NE(shown.out.find("1 Messages pulled from queue.\n"), std::string::npos) << shown.out;
      EXPECT_EQ(shown.out.size(), piped.out.size() + piped.err.size());
      EXPECT_NE(piped.out.find("destination queue " + kOsc + kCsi + " at"), std::string::npos);
      EXPECT_NE(piped.out.find("Order \xc2\x9b"
                               "2J \x9b"
                               "1m \x90q \xc3\x84"),
                std::string::npos);
    }
  }
  // Taken off at last: the report on the terminal, the queue empty.
  RunResult taken = testing::runOnTerminal(options({"DLQ", "-f"}, "C.UTF-8"), OnTerminal::OutputAndError);
  EXPECT_EQ(taken.exitCode, 0);
  EXPECT_EQ(testing::firstControl(taken.out, true), "");
  EXPECT_TRUE(testing::visibleFiles(root / "QM1" / "DLQ").empty());
}

// Standard error names what the user typed: a queue name with a control
// in it shows as "?" there too.
TEST_F(SiphonOnATerminal, AQueueNameOnStandardErrorShowsNoControl) {
  const std::string queue = "NO" + kCsi + "SUCH";
  RunResult shown = testing::runOnTerminal(options({queue}, "C.UTF-8"), OnTerminal::Error);
  EXPECT_NE(shown.exitCode, 0);
  EXPECT_EQ(testing::firstControl(shown.err, true), "");
  EXPECT_NE(shown.err.find("NO?[2JSUCH"), std::string::npos) << shown.err;
  // Standard output, a pipe, keeps the name as it stands.
  EXPECT_NE(shown.out.find("target get queue is " + queue + "\n"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace cap
