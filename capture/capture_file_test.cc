/*
 * Tests the capture-file helpers against a fresh temporary directory for each test. They cover how
 * splitCapture decides that a file holds a descriptor, and how generated names count up and skip
 * names that are taken. They also cover how named files are replaced and which file times a
 * descriptor's put date and time produce. The CaptureFiles fixture supplies the directory, a
 * StringSink that collects printed paths, and helpers to read a file's bytes and stat it. The
 * CalendarTime tests check the validity bounds, epoch seconds, and how putTimeOf reads slices that
 * are only partly numeric.
 */
#include "capture/capture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/report_fixture.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;

// Which files begin with a descriptor: "MD" and at least 364 bytes.
TEST(SplitCapture, DescriptorOnlyWhenMdAndLongEnough) {
  // Each case pairs a file's bytes with whether splitCapture should find a descriptor and how many
  // body bytes should remain.
  struct Case {
    const char* what;
    std::string file;
    bool hasDescriptor;
    std::size_t bodySize;
  };
  // Exactly kMqmdLength (364) bytes: "MD" followed by 362 bytes of value 1, so the descriptor and
  // body boundaries are easy to tell apart.
  const std::string md364 = "MD" + std::string(362, '\1');
  const Case cases[] = {
      {"a descriptor and a body", md364 + "BODY", true, 4},
      {"a descriptor with no body", md364, true, 0},
      {"MD and ten bytes", "MD" + std::string(10, 'x'), false, 12},
      {"363 bytes beginning with MD", md364.substr(0, 363), false, 363},
      {"364 bytes not beginning with MD", "XD" + md364.substr(2), false, 364},
      {"an empty file", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // splitCapture takes a mutable view, so the case's string is copied into a vector that
    // outlives the parts checked below.
    std::vector<std::uint8_t> bytes(c.file.begin(), c.file.end());
    CaptureParts parts = splitCapture(MutableBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(parts.hasDescriptor, c.hasDescriptor);
    EXPECT_EQ(parts.body.size(), c.bodySize);
    if (c.hasDescriptor) {
      EXPECT_EQ(mdView(parts.md).chars(), std::string_view(c.file).substr(0, kMqmdLength));
      EXPECT_EQ(parts.body.view().chars(), std::string_view(c.file).substr(kMqmdLength));
    } else {
      // With no descriptor, md must be the default descriptor and the body must be the whole file,
      // including the 363-byte file that begins with "MD".
      EXPECT_EQ(parts.md, defaultDescriptor());
      EXPECT_EQ(parts.body.view().chars(), c.file);
    }
  }
}

class CaptureFiles : public ::testing::Test {
 protected:
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The result of stat is ignored; a missing file yields the zeroed struct.
  static struct stat statOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
  }

  // Each test gets its own fixture and so its own directory, which the directory-count and
  // emptiness checks rely on.
  testing::TempDir temp{"capture-test"};
  std::string dir = temp.path().string();
  StringSink console;
};

Mqmd descriptorPutAt(std::string_view date, std::string_view time) {
  Mqmd md = defaultDescriptor();
  mdSetChars(md, md::PutDate, date);
  mdSetChars(md, md::PutTime, time);
  return md;
}

TEST_F(CaptureFiles, GeneratedNamesCountUpAndArePrinted) {
  CaptureNaming naming;
  // A fixed tag makes the expected names independent of the process id.
  naming.tag = "417";
  for (int i = 0; i < 3; ++i) {
    CaptureResult r = captureMessage(naming, console, nullptr, bytesOf("body"), &dir);
    EXPECT_TRUE(r.written);
  }
  EXPECT_EQ(console.text, dir + "/417-0000.CAP\n" + dir + "/417-0001.CAP\n" + dir + "/417-0002.CAP\n");
  EXPECT_EQ(read(dir + "/417-0001.CAP"), "body");
  // The four-digit width is a minimum, not a limit: 10000 is written in full.
  naming.sequence = 10000;
  captureMessage(naming, console, nullptr, bytesOf("x"), &dir);
  EXPECT_TRUE(fs::exists(dir + "/417-10000.CAP"));
}

// A generated name that is taken (an earlier run whose process id left the
// same tag) is never overwritten: the writer moves on to the next number.
TEST_F(CaptureFiles, ATakenGeneratedNameIsSkippedNotOverwritten) {
  // Occupies the second generated name before any capture runs.
  testing::writeFile(dir + "/417-0001.CAP", "earlier run");
  CaptureNaming naming;
  naming.tag = "417";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(captureMessage(naming, console, nullptr, bytesOf("new"), &dir).written);
  EXPECT_EQ(console.text, dir + "/417-0000.CAP\n" + dir + "/417-0002.CAP\n" + dir + "/417-0003.CAP\n");
  EXPECT_EQ(read(dir + "/417-0001.CAP"), "earlier run");
  // Four numbers were used for three files, because 0001 was consumed by the skipped attempt.
  EXPECT_EQ(naming.sequence, 4);
}

// A named file is replaced whole; no temporary file is left beside it.
TEST_F(CaptureFiles, ANamedFileIsReplacedWithoutLeavingATemporaryFile) {
  std::string path = dir + "/ONE.CAP";
  testing::writeFile(path, "an older and longer capture file");
  ASSERT_TRUE(writeCaptureFile(console, nullptr, bytesOf("new"), path).written);
  EXPECT_EQ(read(path), "new");
  // A single entry left in the directory shows that no temporary file remained after the replace.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A file that cannot be written leaves the old one as it was.
  EXPECT_FALSE(writeCaptureFile(console, nullptr, bytesOf("x"), path + "/below-a-file").written);
  EXPECT_EQ(read(path), "new");
}

TEST_F(CaptureFiles, TagIsTheProcessIdModulo999) {
  CaptureNaming naming;
  // A null directory still sets the tag, so the drop path is enough to observe it.
  captureMessage(naming, console, nullptr, bytesOf("x"), nullptr);
  EXPECT_EQ(naming.tag, std::to_string(getpid() % 999));
}

TEST_F(CaptureFiles, WithoutADirectoryTheMessageIsDropped) {
  CaptureNaming naming;
  naming.tag = "5";
  CaptureResult r = captureMessage(naming, console, nullptr, bytesOf("x"), nullptr);
  EXPECT_FALSE(r.attempted);
  EXPECT_EQ(console.text, "");
  // No name was generated, so the sequence did not move.
  EXPECT_EQ(naming.sequence, 0);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CaptureFiles, DescriptorThenBodyAndTimesFromThePutDateAndTime) {
  // PutTime 13454512 is 13:45:45 with 12 in its last two digits, which become 12 milliseconds,
  // seen below as tv_nsec 12000000.
  Mqmd md = descriptorPutAt("20010702", "13454512");
  std::string path = dir + "/one.cap";
  CaptureResult r = writeCaptureFile(console, &md, bytesOf("payload"), path);
  ASSERT_TRUE(r.written);
  struct stat st = statOf(path);  // before reading, which moves the access time
  std::string bytes = read(path);
  EXPECT_EQ(bytes.size(), 364u + 7u);
  EXPECT_EQ(bytes.substr(0, 4), "MD  ");
  EXPECT_EQ(bytes.substr(364), "payload");
  EXPECT_EQ(st.st_mtim.tv_sec, 994081545);  // 2001-07-02 13:45:45 UTC
  EXPECT_EQ(st.st_mtim.tv_nsec, 12000000);
  // The access time carries the same put time as the modification time.
  EXPECT_EQ(st.st_atim.tv_sec, 994081545);
}

TEST_F(CaptureFiles, TimesAreLeftAloneForBlankOrInvalidPutTimes) {
  struct Case {
    std::string date, time;
  } cases[] = {
      // clang-format off
      {"        ", "13454512"},  // never went through a queue
      {"20010702", "        "},
      {std::string(8, '\0'), std::string(8, '\0')},
      {"20010230", "13454512"},  // 30 February
      {"19000229", "00000000"},  // 1900 was not a leap year
      {"16000101", "00000000"},  // before 1601
      {"20010702", "24000000"},
      {"20011301", "00000000"},
      // clang-format on
  };
  // Each rejected put time leaves the file with the current time, so its mtime is at or after the
  // start less one second of slack; a 2001 put time would fail this check.
  std::time_t before = std::time(nullptr);
  for (const Case& k : cases) {
    Mqmd md = descriptorPutAt(k.date, k.time);
    std::string path = dir + "/t.cap";
    // The same path is reused, so each case replaces the previous case's file.
    ASSERT_TRUE(writeCaptureFile(console, &md, bytesOf("b"), path).written);
    EXPECT_GE(statOf(path).st_mtim.tv_sec, before - 1) << k.date << " " << k.time;
  }
}

TEST_F(CaptureFiles, WithoutDescriptorTheFileIsTheBodyAlone) {
  std::string path = dir + "/bare.cap";
  ASSERT_TRUE(writeCaptureFile(console, nullptr, bytesOf("MDlike body"), path).written);
  // A body that begins with "MD" is still written as it is, with no descriptor added.
  EXPECT_EQ(read(path), "MDlike body");
  Mqmd md = defaultDescriptor();
  ASSERT_TRUE(writeCaptureFile(console, &md, bytesOf(""), dir + "/empty-md.cap").written);
  ASSERT_TRUE(writeCaptureFile(console, nullptr, bytesOf(""), dir + "/empty.cap").written);
  // A default descriptor with an empty body gives exactly 364 bytes, and no descriptor with no
  // body gives an empty file.
  EXPECT_EQ(fs::file_size(dir + "/empty-md.cap"), 364u);
  EXPECT_EQ(fs::file_size(dir + "/empty.cap"), 0u);
  EXPECT_EQ(console.text, path + "\n" + dir + "/empty-md.cap\n" + dir + "/empty.cap\n");
}

TEST_F(CaptureFiles, AFileThatCannotBeCreatedIsReportedToTheCaller) {
  // A directory that does not exist makes the write fail with an error other than already-exists,
  // so no other name is tried.
  std::string missing = dir + "/no/such/dir";
  CaptureNaming naming;
  naming.tag = "1";
  CaptureResult r = captureMessage(naming, console, nullptr, bytesOf("x"), &missing);
  EXPECT_TRUE(r.attempted);
  EXPECT_FALSE(r.written);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(console.text, "");  // no file was created, no name printed
}

TEST(CalendarTime, ValidityAndEpochSeconds) {
  struct Case {
    CalendarTime t;
    bool valid;
    std::int64_t seconds;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0}, true, 0},
      {{2001, 7, 2, 13, 45, 45, 12}, true, 994081545},
      {{2000, 2, 29, 0, 0, 0, 0}, true, 951782400},
      {{1601, 1, 1, 0, 0, 0, 0}, true, -11644473600},
      {{30827, 12, 31, 23, 59, 59, 999}, true, 910670515199},
      {{1600, 12, 31, 0, 0, 0, 0}, false, 0},
      {{30828, 1, 1, 0, 0, 0, 0}, false, 0},
      {{2001, 4, 31, 0, 0, 0, 0}, false, 0},
      {{2001, 1, 1, 0, 60, 0, 0}, false, 0},
      {{2001, 1, 1, 0, 0, 60, 0}, false, 0},
      {{2001, 1, 1, 0, 0, 0, 1000}, false, 0},
      {{2001, 0, 1, 0, 0, 0, 0}, false, 0},
      {{2001, 1, 0, 0, 0, 0, 0}, false, 0},
  };
  // Epoch seconds are compared only for valid cases. 2000-02-29 is valid because 2000 is divisible
  // by 400, and 1601-01-01 gives a negative count because it precedes 1970.
  for (const Case& k : cases) {
    EXPECT_EQ(isValidCalendarTime(k.t), k.valid) << k.t.year << "-" << k.t.month << "-" << k.t.day;
    if (k.valid) {
      EXPECT_EQ(secondsSinceEpoch(k.t), k.seconds) << k.t.year;
    }
  }
}

TEST(CalendarTime, SlicesReadAsDecimalNumbers) {
  Mqmd md = descriptorPutAt(" 2001 7 2", "1345451 ");
  std::optional<CalendarTime> t = putTimeOf(md);
  ASSERT_FALSE(t.has_value());  // PutDate must begin with a digit
  // The slices of "2001 7x2" are "2001", " 7" and "x2"; those of "1x 5 512" are "1x", " 5", " 5"
  // and "12".
  md = descriptorPutAt("2001 7x2", "1x 5 512");
  t = putTimeOf(md);
  // putTimeOf does no range check, so day 0 reaches the caller; it is isValidCalendarTime that
  // would reject it.
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->year, 2001);
  EXPECT_EQ(t->month, 7);
  EXPECT_EQ(t->day, 0);  // "x2": no digits before the x
  EXPECT_EQ(t->hour, 1);
  EXPECT_EQ(t->minute, 5);
  EXPECT_EQ(t->second, 5);
  EXPECT_EQ(t->millisecond, 12);
}

}  // namespace
}  // namespace cap
