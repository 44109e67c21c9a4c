#include "dispatch/queue_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/message_json.h"

namespace cap {
namespace {

// 2026-12-16T12:00:00Z in hundredths of a second since 1970.
constexpr std::int64_t kRunStart = 179742240000;

Mqmd descriptor(const char* date, const char* time) {
  Mqmd md = defaultDescriptor();
  mdSetChars(md, md::PutDate, date);
  mdSetChars(md, md::PutTime, time);
  return md;
}

void add(QueueStats& stats, const std::string& label, const Mqmd* md, std::string body) {
  std::vector<std::uint8_t> bytes(body.begin(), body.end());
  stats.add(label, md, MutableBytes(bytes.data(), bytes.size()));
}

// The lines of one section of the report: from its title to the empty
// line behind it.
std::string section(const std::string& report, const std::string& title) {
  const std::size_t at = report.find("\n" + title + "\n");
  if (at == std::string::npos) return "(no section " + title + ")";
  const std::size_t end = report.find("\n\n", at + 1);
  return report.substr(at + 1, end + 2 - (at + 1));
}

// Each age range holds the ages below its bound: a message exactly a minute
// old is in the hour's range; a put time after the start of the run counts
// as under a minute; one that is no date as unknown.
TEST(QueueStats, AgeRangeBounds) {
  QueueStats stats(kRunStart);
  struct Case {
    const char* date;
    const char* time;
  } cases[] = {
      {"20261216", "11590001"},  // 59.99 s: under a minute
      {"20261216", "12000500"},  // 5 s after the start
      {"20261216", "11590000"},  // 60 s
      {"20261215", "12000001"},  // a day less 0.01 s
      {"20261215", "12000000"},  // a day
      {"20261116", "12000001"},  // 30 days less 0.01 s
      {"20261116", "12000000"},  // 30 days
      {"20261399", "12000000"},  // no date
  };
  int n = 0;
  for (const Case& c : cases) {
    const Mqmd md = descriptor(c.date, c.time);
    add(stats, "m" + std::to_string(++n), &md, "x");
  }
  add(stats, "bare", nullptr, "");  // no descriptor: unknown
  StringSink out;
  stats.write(out);
  EXPECT_EQ(section(out.text, "Age"),
            "Age\n"
            "  < 1 minute         2  ##################################################\n"
            "  < 1 hour           1  #########################\n"
            "  < 1 day            1  #########################\n"
            "  < 7 days           1  #########################\n"
            "  < 30 days          1  #########################\n"
            "  older              1  #########################\n"
            "  unknown            2  ##################################################\n"
            "\n");
  EXPECT_NE(out.text.find("Oldest put time: 2026-11-16T12:00:00.00Z m7\n"), std::string::npos);
  EXPECT_NE(out.text.find("Youngest put time: 2026-12-16T12:00:05.00Z m2\n"), std::string::npos);
}

// Sizes: each range holds the sizes from the bound before up to below its
// own; the bars stop at the largest range that holds a message; a bar is at
// least one "#"; names lose trailing blanks and what follows a zero byte.
TEST(QueueStats, SizesNamesAndCounts) {
  QueueStats stats(kRunStart);
  Mqmd md = descriptor("20261216", "11000000");
  mdSetChars(md, mdField("PutApplName"), "app one   ");
  std::vector<std::size_t> sizes = {1, 1023, 1024, 2047};
  for (int i = 0; i < 100; ++i) sizes.push_back(3);
  for (std::size_t size : sizes) add(stats, "s", &md, std::string(size, 'z'));
  Mqmd blank = descriptor("20261216", "11000000");
  mdSetChars(blank, mdField("PutApplName"), std::string("\0after", 6));
  mdSetInt(blank, mdField("BackoutCount"), 3);
  mdSetInt(blank, md::Priority, 9);
  add(stats, "b", &blank, "");
  StringSink out;
  stats.write(out);
  EXPECT_EQ(section(out.text, "Size (bytes)"),
            "Size (bytes)\n"
            "  0 B                1  #\n"
            "  < 2 B              1  #\n"
            "  < 4 B            100  ##################################################\n"
            "  < 8 B              0\n"
            "  < 16 B             0\n"
            "  < 32 B             0\n"
            "  < 64 B             0\n"
            "  < 128 B            0\n"
            "  < 256 B            0\n"
            "  < 512 B            0\n"
            "  < 1 KiB            1  #\n"
            "  < 2 KiB            2  #\n"
            "\n");
  EXPECT_EQ(section(out.text, "PutApplName"),
            "PutApplName\n"
            "    104  app one\n"
            "      1  (blank)\n"
            "\n");
  EXPECT_EQ(section(out.text, "Priority"),
            "Priority\n"
            "    104  -1\n"
            "      1  9\n"
            "\n");
  EXPECT_EQ(section(out.text, "Dead-letter reason"), "Dead-letter reason\n      -  (none)\n\n");
  EXPECT_NE(out.text.find("Messages: 105, 4395 bytes\n"), std::string::npos);
  EXPECT_NE(out.text.find("Backed out (BackoutCount above 0): 1\n"), std::string::npos);
  for (std::size_t at = 0, end; (end = out.text.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << out.text.substr(at, end - at);
}

TEST(QueueStats, NothingCounted) {
  QueueStats stats(kRunStart);
  StringSink out;
  stats.write(out);
  const std::string head =
      "Messages: 0, 0 bytes\n"
      "Oldest put time: unknown\n"
      "Youngest put time: unknown\n"
      "Backed out (BackoutCount above 0): 0\n";
  EXPECT_EQ(out.text.substr(0, head.size()), head);
  EXPECT_EQ(section(out.text, "Size (bytes)"), "Size (bytes)\n\n");
}

}  // namespace
}  // namespace cap
