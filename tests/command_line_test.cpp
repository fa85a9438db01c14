// A command line split into arguments by Windows' rules (CommandLineToArgvW), the same table
// on the stand-in and under Wine, and the process's own line read back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/winapi.h"
#include "tests/support/wide_units.h"

namespace {

std::vector<zUnits> split(const WCHAR* line) {
  std::vector<zUnits> arguments;
  int count = -1;
  LPWSTR* list = CommandLineToArgvW(line, &count);
  if (list == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(list[i]);
  EXPECT_EQ(list[count], nullptr) << "the list ends in a null";
  LocalFree(list);
  return arguments;
}

}  // namespace

TEST(CommandLine, SplitByWindowsRules) {
  struct Case {
    const WCHAR* line;
    std::vector<zUnits> arguments;
  };
  const Case cases[] = {
      {WIDE("check.exe --json"), {WIDE("check.exe"), WIDE("--json")}},
      // The program's name ends at its closing quote; its backslashes are as written.
      {WIDE("\"C:\\Program Files\\check.exe\" --dir \"C:\\Почта\\Tarnwell\""),
       {WIDE("C:\\Program Files\\check.exe"), WIDE("--dir"), WIDE("C:\\Почта\\Tarnwell")}},
      {WIDE("p   a\t b "), {WIDE("p"), WIDE("a"), WIDE("b")}},
      {WIDE("p \"a b\"c d"), {WIDE("p"), WIDE("a bc"), WIDE("d")}},
      {WIDE("p \"\""), {WIDE("p"), WIDE("")}},
      // Backslashes are as written unless a quote follows them.
      {WIDE("p a\\b c\\\\"), {WIDE("p"), WIDE("a\\b"), WIDE("c\\\\")}},
      // 2n+1 backslashes and a quote: n and the quote itself.
      {WIDE("p a\\\\\\\"b"), {WIDE("p"), WIDE("a\\\"b")}},
      // 2n and a quote: n, and the quote opens or closes.
      {WIDE("p \"C:\\dir\\\\\" next"), {WIDE("p"), WIDE("C:\\dir\\"), WIDE("next")}},
  };
  for (const Case& c : cases) {
    std::vector<zUnits> got = split(c.line);
    ASSERT_EQ(got.size(), c.arguments.size()) << testing::PrintToString(zUnits(c.line));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == c.arguments[i]) << i;
  }
  EXPECT_EQ(CommandLineToArgvW(WIDE("p"), nullptr), nullptr) << "no count";
  std::vector<zUnits> empty = split(WIDE(""));
  ASSERT_EQ(empty.size(), 1u) << "an empty line is the program alone";
  EXPECT_FALSE(empty[0].empty());
}

// The process's own line, read back: its program first.
TEST(CommandLine, TheProcessesOwnLineReadBack) {
  std::vector<zUnits> arguments = split(GetCommandLineW());
  ASSERT_GE(arguments.size(), 1u);
  EXPECT_NE(arguments[0].find(WIDE("tarnwell_tests")), zUnits::npos);
}
