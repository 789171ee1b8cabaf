#include "kit/terminal/utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "kit/terminal/clock.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;
using testing::kPlain;

TEST(Clock, SecondsOfDayCountsTheFirstSecondAsTheDayBefore) {
  struct Case {
    int h, m, sec, hs;
    float want;
  };
  const Case kCases[] = {
      {12, 34, 56, 78, 12 * 3600 + 34 * 60 + 56 + 0.78f},
      {0, 0, 0, 0, 86400.0f},
      {0, 0, 0, 50, 86400.50f},
      {0, 0, 1, 0, 86401.0f},  // 1.00 is still the day before
      {0, 0, 1, 1, 1.01f},
      {23, 59, 59, 99, 86399.99f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.h << ":" << c.m << ":" << c.sec << "." << c.hs);
    Call call(kPlain);
    call.fake.clock.Set(c.h, c.m, c.sec, c.hs);
    EXPECT_FLOAT_EQ(SecondsOfDay(call.s), c.want);
  }
}

TEST(Clock, WholeSecondsRoundHalvesToEven) {
  Call call(kPlain);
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
  Call call(kPlain);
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

// The kit's timed wait ends at its limit by the clock, and tells the time
// slice how long is left, so a real wait sleeps to the limit and no longer.
// A wait begun in the first second after midnight (read as 86400-86401) ends
// too, and so does one under a clock put back, rather than a day or an hour
// later.
TEST(Clock, TheTimedWaitEndsAtItsLimitAndSaysWhenThatIs) {
  struct Case {
    const char* name;
    int h, m, sec, hs;
    float limit;
    int endH, endM, endSec, endHs;
    double putBack;  // seconds the clock is put back at the first release
  } cases[] = {
      {"within the day", 12, 0, 0, 0, 0.4f, 12, 0, 0, 40, 0},
      {"just before midnight", 23, 59, 59, 80, 0.6f, 0, 0, 0, 40, 0},
      {"in the first second after midnight", 0, 0, 0, 50, 1.1f, 0, 0, 1, 60, 0},
      {"a clock put back an hour", 12, 0, 0, 0, 1.0f, 11, 0, 0, 1, 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call(kPlain);
    call.fake.clock.Set(c.h, c.m, c.sec, c.hs);
    std::vector<int> dues;
    call.fake.timeSlice.onRelease = [&] {
      dues.push_back(call.fake.timeSlice.lastDueMs);
      if (dues.size() > 1000) throw std::runtime_error("the wait never ended");
      call.fake.clock.Advance(dues.size() == 1 && c.putBack > 0 ? 0.01 - c.putBack : 0.01);
    };
    EXPECT_FALSE(TimedWait(call.s, c.limit, kWakeOnNothing, [] { return false; }));
    const TimeOfDay end = call.fake.clock.Now();
    EXPECT_EQ((std::vector<int>{end.hours, end.minutes, end.seconds, end.hundredths}),
              (std::vector<int>{c.endH, c.endM, c.endSec, c.endHs}));
    ASSERT_FALSE(dues.empty());
    EXPECT_EQ(dues.front(), static_cast<int>(std::lround(c.limit * 1000)));
    EXPECT_EQ(call.fake.timeSlice.lastWake.keys, false);
  }
}

TEST(Clock, TheTimedWaitEndsWhenItsStepIsDone) {
  Call call(kPlain);
  int steps = 0;
  call.fake.timeSlice.onRelease = [&] { call.fake.clock.Advance(0.01); };
  EXPECT_TRUE(TimedWait(call.s, 1.0f, kWakeOnCaller, [&] { return ++steps == 3; }));
  EXPECT_EQ(call.fake.timeSlice.releases, 2);
  EXPECT_EQ(call.fake.timeSlice.lastWake.caller, true);
}

TEST(Utilities, IsLetterLooksAtTheFirstCharacterOnly) {
  struct Case {
    const char* text;
    bool want;
  };
  const Case kCases[] = {{"apple", true},  {"Zebra", true}, {"9lives", false},  {"", false},
                         {"@home", false}, {"[x", false},   {"\x84rger", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsLetter(c.text), c.want);
  }
}

TEST(Utilities, FindLastGivesTheLastStart) {
  struct Case {
    const char* text;
    const char* pattern;
    std::int16_t want;
  };
  const Case kCases[] = {
      {"axaxax", "x", 6}, {"axaxax", "q", 0},   {"abcdef", "", 6},
      {"", "", 0},        {"abcabc", "abc", 4}, {"abcab", "abc", 1},
      {"ab", "abc", 0},   {"aaaa", "aa", 3},    {"Xx", "X", 1},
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
