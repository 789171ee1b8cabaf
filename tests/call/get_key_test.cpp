#include "kit/call/get_key.h"

#include <gtest/gtest.h>

#include "kit/screen/emulator.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;
using testing::EndOf;

// A call in progress at a given time of day, with the window set up.
struct KeyCall : Call {
  explicit KeyCall(int h = 12, int m = 0, int sec = 0) {
    fake.clock.Set(h, m, sec);
    InitLocalScreen(s);
    SetWindow(s, 1, 1, 80, 23);
    s.info.TimeLeft = 30;
    s.info.SecurityLevel = 50;
    s.info.IdleSince = s.info.MinuteMark = (h * 60 + m) * 60 + sec;
  }
  std::string Key() { return GetKey(s, from); }
  std::int16_t from = 7;
};

TEST(GetKey, NothingWaitingLeavesFromLocalAlone) {
  KeyCall call;
  EXPECT_EQ(call.Key(), "");
  EXPECT_EQ(call.from, 7);
  EXPECT_EQ(call.fake.timeSlice.releases, 1);
}

TEST(GetKey, ALocalKeyComesBeforeTheCallersByte) {
  KeyCall call;
  FakeSerialPort& port = call.Connect(Graphics::Ansi);
  port.Receive("c");
  call.fake.keyboard.Press("s");
  call.fake.clock.Advance(5);
  EXPECT_EQ(call.Key(), "s");
  EXPECT_EQ(call.from, 1);
  EXPECT_EQ(call.Key(), "c");
  EXPECT_EQ(call.from, 0);
  EXPECT_EQ(call.s.info.IdleSince, 12 * 3600 + 5);
  EXPECT_TRUE(port.Watching());
}

TEST(GetKey, ExtendedKeysThatAreNotSysopKeysPassThrough) {
  KeyCall call;
  call.fake.keyboard.PressExtended(72);
  EXPECT_EQ(call.Key(), std::string("\0H", 2));
  for (int scan : {66, 68, 132, 118, 116, 115}) {
    call.fake.keyboard.PressExtended(scan);
    if (scan == 68) call.fake.keyboard.Press("\x1b");  // the sysop's ESC ends the chat
    EXPECT_EQ(call.Key(), "") << scan;
  }
}

TEST(GetKey, TimeAndLevelKeys) {
  struct Case {
    const char* name;
    int scan;
    std::int16_t timeBefore, timeAfter;
    std::int32_t levelBefore, levelAfter;
  } cases[] = {
      {"more time", 132, 30, 31, 50, 50},      {"more time at the top", 132, 999, 999, 50, 50},
      {"less time", 118, 30, 29, 50, 50},      {"less time at one", 118, 1, 1, 50, 50},
      {"level up", 116, 30, 30, 500, 501},     {"level up wraps", 116, 30, 30, 999, 1},
      {"level down", 115, 30, 30, 500, 499},   {"level down wraps", 115, 30, 30, 1, 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCall call;
    call.s.info.TimeLeft = c.timeBefore;
    call.s.info.SecurityLevel = c.levelBefore;
    call.s.info.MinuteMark -= 30;
    call.fake.keyboard.PressExtended(c.scan);
    EXPECT_EQ(call.Key(), "");
    EXPECT_EQ(call.s.info.TimeLeft, c.timeAfter);
    EXPECT_EQ(call.s.info.SecurityLevel, c.levelAfter);
    // A time change starts the running minute again.
    bool timeChanged = c.timeBefore != c.timeAfter;
    EXPECT_EQ(call.s.info.MinuteMark, timeChanged ? 12 * 3600 : 12 * 3600 - 30);
    // The status line shows the new values.
    EXPECT_NE(call.Row(24).find("TL:[" + std::to_string(c.timeAfter) + "]"), std::string::npos);
    EXPECT_NE(call.Row(24).find("SL:[" + std::to_string(c.levelAfter) + "]"), std::string::npos);
  }
}

TEST(GetKey, AMinuteTickTakesOneMinuteHoweverLongItWas) {
  KeyCall call;
  call.fake.clock.Advance(60);
  call.Key();
  EXPECT_EQ(call.s.info.TimeLeft, 30);  // 60 seconds is not yet more than a minute
  call.fake.keyboard.Press("k");  // activity keeps the caller from idling out
  call.Key();
  call.fake.clock.Advance(1800);  // a half-hour shell
  call.s.info.IdleSince = 12 * 3600 + 1850;
  call.Key();
  EXPECT_EQ(call.s.info.TimeLeft, 29);
  EXPECT_EQ(call.s.info.MinuteMark, 12 * 3600 + 1860);
}

TEST(GetKey, TheCallEndsWhenItsTimeIsUsedUp) {
  KeyCall call;
  call.s.info.TimeLeft = 1;
  call.fake.clock.Advance(61);
  ProgramEnded end = EndOf([&] { call.Key(); });
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(call.s.info.TimeLeft, 0);
}

TEST(GetKey, IdleCallersAreDroppedAtTheFirstTickPastThreeMinutes) {
  KeyCall call;
  call.s.info.TimeLeft = 30;
  for (int tick = 1; tick <= 2; ++tick) {
    call.fake.clock.Advance(61);
    call.Key();
  }
  EXPECT_EQ(call.s.info.TimeLeft, 28);
  call.fake.clock.Advance(61);  // 183 seconds idle at this tick
  EXPECT_EQ(EndOf([&] { call.Key(); }).code, 0);
  EXPECT_EQ(call.s.info.TimeLeft, 28);
}

TEST(GetKey, IdleTimeCountsAcrossMidnight) {
  KeyCall call(23, 59, 0);
  call.fake.clock.Set(0, 3, 30);  // 270 seconds after the last key
  EXPECT_EQ(EndOf([&] { call.Key(); }).code, 0);

  KeyCall early(23, 59, 30);
  early.fake.clock.Set(0, 0, 45);  // 75 seconds: a tick, no idling out
  early.Key();
  EXPECT_EQ(early.s.info.TimeLeft, 29);
  EXPECT_EQ(early.s.info.MinuteMark, 45);
}

TEST(GetKey, SysopExitsEndTheProgram) {
  for (int scan : {65, 67}) {
    SCOPED_TRACE(scan);
    KeyCall call;
    FakeSerialPort& port = call.Connect(Graphics::Ansi);
    call.fake.keyboard.PressExtended(scan);
    EXPECT_EQ(EndOf([&] { call.Key(); }).code, 0);
    EXPECT_EQ(port.Dtr(), scan != 67);  // F9 drops DTR so the modem hangs up
    EXPECT_TRUE(port.Closed());
  }
}

TEST(GetKey, ALostCarrierEndsTheCall) {
  KeyCall call;
  FakeSerialPort& port = call.Connect(Graphics::Ansi);
  port.Receive("x");
  port.DropCarrier();
  EXPECT_EQ(EndOf([&] { call.Key(); }).code, 0);
}

}  // namespace
}  // namespace doorkit
