/*
 * Checks the reason and feedback name tables against the list in mq/testdata/reason_codes.txt
 * under SOURCE_DIR, in both directions. Every listed code must map to its listed name, and every
 * table row must appear on the list with the same name. readPublishedList parses the file again
 * for each test. It reports a malformed or repeated line as a test failure and skips that line.
 */
#include "mq/reason_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

namespace cap {
namespace {

// The published list in mq/testdata/reason_codes.txt: "<code> <NAME>" a line,
// or "kept <code> <NAME>" for a row the table held before the list was read;
// "#" starts a comment.
struct PublishedList {
  std::map<std::int32_t, std::string> reasons;      // MQRC_*
  std::map<std::int32_t, std::string> feedback;     // MQFB_*
  std::map<std::int32_t, std::string> readReasons;  // without the kept rows
};

PublishedList readPublishedList() {
  PublishedList list;
  std::ifstream in(std::filesystem::path(SOURCE_DIR) / "mq" / "testdata" / "reason_codes.txt");
  EXPECT_TRUE(in) << "mq/testdata/reason_codes.txt cannot be read";
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Everything from '#' on is dropped, so a comment may follow an entry on the same line.
    if (std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string first;
    // A line left blank after the comment is cut off is skipped.
    if (!(words >> first)) continue;
    bool kept = first == "kept";
    std::string codeText = kept ? "" : first;
    if (kept) words >> codeText;
    std::string name, rest;
    words >> name;
    std::string where = "line " + std::to_string(number) + ": " + line;
    bool digits = !codeText.empty() && codeText.find_first_not_of("0123456789") == std::string::npos;
    bool reason = name.rfind("MQRC_", 0) == 0;
    // A code of at most nine digits stays below 10^9, so std::stoi always fits it in int32. A
    // third word, or a name starting with neither MQRC_ nor MQFB_, also rejects the line.
    if (!digits || codeText.size() > 9 || (words >> rest) || !(reason || name.rfind("MQFB_", 0) == 0)) {
      ADD_FAILURE() << where << ": not \"[kept] <code> <MQRC_ or MQFB_ name>\"";
      continue;
    }
    std::int32_t code = std::stoi(codeText);
    auto& table = reason ? list.reasons : list.feedback;
    auto [it, added] = table.emplace(code, name);
    // emplace keeps the first name, and the failure message names both.
    EXPECT_TRUE(added) << where << ": code listed twice, as " << it->second << " and " << name;
    if (reason && !kept) list.readReasons.emplace(code, name);
  }
  return list;
}

TEST(ReasonNames, EveryCodeOfThePublishedListHasItsName) {
  PublishedList list = readPublishedList();
  // The code the table once showed as "(no name)" is on the pages read.
  EXPECT_EQ(list.readReasons[2192], "MQRC_STORAGE_MEDIUM_FULL");
  for (const auto& [code, name] : list.reasons) {
    const char* found = reasonCodeName(code);
    // A code with no table name compares as "(no name)". No listed name can equal that, since each
    // starts with MQRC_ or MQFB_, so a missing row fails and the failure shows both values.
    EXPECT_EQ(found ? std::string(found) : kNoName, name) << code;
  }
  for (const auto& [code, name] : list.feedback) {
    const char* found = feedbackCodeName(code);
    EXPECT_EQ(found ? std::string(found) : kNoName, name) << code;
  }
}

TEST(ReasonNames, TheTablesHoldNoNameTheListLacks) {
  PublishedList list = readPublishedList();
  // Each table row must be found on the list under the same code with the same name; a row the
  // list lacks fails with its code and name.
  auto check = [](std::span<const CodeName> table, const std::map<std::int32_t, std::string>& published) {
    for (const CodeName& row : table) {
      auto it = published.find(row.code);
      EXPECT_TRUE(it != published.end() && it->second == row.name)
          << row.code << " " << row.name << " is not on the published list";
    }
  };
  check(reasonCodeTable(), list.reasons);
  check(feedbackCodeTable(), list.feedback);
}

}  // namespace
}  // namespace cap
