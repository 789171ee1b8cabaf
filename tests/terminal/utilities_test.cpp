#include "kit/terminal/utilities.h"

#include <gtest/gtest.h>

#include "kit/terminal/clock.h"
#include "support/call.h"
#include "support/test_call.h"

namespace doorkit {
namespace {

using testing::kPlain;
using testing::TestCall;

TEST(Clock, SecondsOfDayCountsTheFirstSecondAsTheDayBefore) {
  struct Case { int h, m, sec, hs; float want; };
  const Case kCases[] = {
      {12, 34, 56, 78, 12 * 3600 + 34 * 60 + 56 + 0.78f},
      {0, 0, 0, 0, 86400.0f},
      {0, 0, 0, 50, 86400.50f},
      {0, 0, 1, 0, 86401.0f},   // 1.00 is still the day before
      {0, 0, 1, 1, 1.01f},
      {23, 59, 59, 99, 86399.99f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.h << ":" << c.m << ":" << c.sec << "." << c.hs);
    TestCall call(kPlain);
    call.fake.clock.Set(c.h, c.m, c.sec, c.hs);
    EXPECT_FLOAT_EQ(SecondsOfDay(call.s), c.want);
  }
}

TEST(Clock, WholeSecondsRoundHalvesToEven) {
  TestCall call(kPlain);
  call.fake.clock.Set(10, 0, 0, 50);
  EXPECT_EQ(WholeSecondsOfDay(call.s), 36000);
  call.fake.clock.Set(10, 0, 1, 50);
  EXPECT_EQ(WholeSecondsOfDay(call.s), 36002);
  call.fake.clock.Set(10, 0, 1, 49);
  EXPECT_EQ(WholeSecondsOfDay(call.s), 36001);
}

// The timed wait of the terminal probe and the menus: a 0.6-second wait that
// starts just before midnight must still end, at about 00:00:00.40.
TEST(Clock, ATimedWaitAcrossMidnightEnds) {
  TestCall call(kPlain);
  call.fake.clock.Set(23, 59, 59, 80);
  const float start = SecondsOfDay(call.s);
  int polls = 0;
  while (start + 0.6f > SecondsOfDay(call.s) && polls < 1000) {
    ++polls;
    call.fake.clock.Advance(0.01);
  }
  EXPECT_EQ(polls, 60);
  const TimeOfDay end = call.fake.clock.Now();
  EXPECT_EQ(end.hours, 0);
  EXPECT_EQ(end.seconds, 0);
  EXPECT_EQ(end.hundredths, 40);
}

TEST(Utilities, IsLetterLooksAtTheFirstCharacterOnly) {
  struct Case { const char* text; bool want; };
  const Case kCases[] = {{"apple", true}, {"Zebra", true}, {"9lives", false}, {"", false},
                         {"@home", false}, {"[x", false}, {"\x84rger", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsLetter(c.text), c.want);
  }
}

TEST(Utilities, FindLastGivesTheLastStart) {
  struct Case { const char* text; const char* pattern; std::int16_t want; };
  const Case kCases[] = {
      {"axaxax", "x", 6},   {"axaxax", "q", 0},   {"abcdef", "", 6}, {"", "", 0},
      {"abcabc", "abc", 4}, {"abcab", "abc", 1},  {"ab", "abc", 0},  {"aaaa", "aa", 3},
      {"Xx", "X", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.text << " / " << c.pattern);
    std::int16_t position = -5;
    FindLast(c.text, c.pattern, position);
    EXPECT_EQ(position, c.want);
  }
}

TEST(Utilities, SortListUsesByteOrder) {
  TextList list = {"beta", "Beta", "\xe9t\xe9", "alpha", "alp", "", "10", "9"};
  SortList(list);
  EXPECT_EQ(list, (TextList{"", "10", "9", "Beta", "alp", "alpha", "beta", "\xe9t\xe9"}));
}

TEST(Utilities, MaxAndMinOfEqualValues) {
  EXPECT_EQ(MaxOf(-3, 2), 2);
  EXPECT_EQ(MinOf(-3, 2), -3);
  EXPECT_EQ(MaxOf(4, 4), 4);
}

TEST(Utilities, OpenForOutputCreatesOrEmptiesTheFile) {
  testing::TempDir dir;
  dir.Write("REPORT.TXT", "old contents");
  {
    std::ofstream out = OpenForOutput(dir / "report.txt");
    ASSERT_TRUE(out.is_open());
    out << "new\r\n";
  }
  EXPECT_EQ(dir.Read("REPORT.TXT"), "new\r\n");
  { OpenForOutput(dir / "FRESH.TXT"); }
  EXPECT_EQ(dir.Read("FRESH.TXT"), "");
  EXPECT_FALSE(OpenForOutput(dir / "missing/dir/x").is_open());
}

}  // namespace
}  // namespace doorkit
