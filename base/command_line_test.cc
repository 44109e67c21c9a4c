/*
 * Tests how readOption splits an argument into a lowered letter and a value, and when
 * takeNextArgument takes the following argument and advances the index.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace cap {
namespace {

TEST(CommandLine, AnOptionIsALetterInEitherCaseAndAValueBehindItOrBehindAColon) {
  struct Case {
    const char* arg;
    char letter;
    const char* value;
  } cases[] = {
      {"-c3", 'c', "3"}, {"-C:3", 'c', "3"}, {"-c:", 'c', ""}, {"-o::x", 'o', ":x"}, {"-", '\0', ""}, {"-x", 'x', ""},
  };
  for (const Case& c : cases) {
    OptionArgument o = readOption(c.arg);
    EXPECT_EQ(o.letter, c.letter) << c.arg;
    EXPECT_EQ(o.value, c.value) << c.arg;
  }
}

TEST(CommandLine, AnEmptyValueTakesTheNextArgumentUnlessThatIsAnOption) {
  const std::vector<std::string> args{"Q", "-m", "QM2", "-o", "-x", "-c", ""};
  std::size_t i = 1;
  std::string value;
  takeNextArgument(value, args, i);
  EXPECT_EQ(value, "QM2");
  EXPECT_EQ(i, 2u);
  // Next to "-o" stands "-x", which begins with "-", so the value stays empty and i does not move.
  i = 3;
  value.clear();
  takeNextArgument(value, args, i);
  EXPECT_EQ(value, "");
  EXPECT_EQ(i, 3u);
  i = 5;  // an empty next argument is a value, not an option
  takeNextArgument(value, args, i);
  EXPECT_EQ(i, 6u);
  // A value that is already set takes nothing, even though "QM2" would otherwise qualify.
  value = "set";
  i = 1;
  takeNextArgument(value, args, i);
  EXPECT_EQ(value, "set");
  EXPECT_EQ(i, 1u);
}

}  // namespace
}  // namespace cap
