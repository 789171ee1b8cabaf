#include "kit/call/get_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "kit/screen/emulator.h"
#include "kit/terminal/output.h"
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
    SetDoorWindow(s);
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
      {"more time", 132, 30, 31, 50, 50},    {"more time at the top", 132, 999, 999, 50, 50},
      {"less time", 118, 30, 29, 50, 50},    {"less time at one", 118, 1, 1, 50, 50},
      {"level up", 116, 30, 30, 500, 501},   {"level up wraps", 116, 30, 30, 999, 1},
      {"level down", 115, 30, 30, 500, 499}, {"level down wraps", 115, 30, 30, 1, 999},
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
  call.fake.keyboard.Press("k");        // activity keeps the caller from idling out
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
  EXPECT_EQ(call.s.endReason, "time limit");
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
  EXPECT_EQ(call.s.endReason, "idle limit");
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
    EXPECT_EQ(call.s.endReason, scan == 65 ? "sysop's F7 at the door's terminal"
                                           : "sysop's F9 (hang up) at the door's terminal");
  }
}

TEST(GetKey, ALostCarrierEndsTheCall) {
  KeyCall call;
  FakeSerialPort& port = call.Connect(Graphics::Ansi);
  port.Receive("x");
  port.DropCarrier();
  EXPECT_EQ(EndOf([&] { call.Key(); }).code, 0);
  EXPECT_EQ(call.s.endReason, "caller hung up");
}

// A lone lead byte is code page 437; the byte read after it to see so is
// still a key when the carrier went meanwhile.
TEST(GetKey, AKeyReadAheadBeforeTheCarrierWentIsStillRead) {
  KeyCall call;
  FakeSerialPort& port = call.Connect(Graphics::Ansi);
  port.Receive("\xc3x");
  EXPECT_EQ(call.Key(), "\xc3");
  port.DropCarrier();
  EXPECT_EQ(call.Key(), "x");
  EXPECT_EQ(EndOf([&] { call.Key(); }).code, 0);
}

}  // namespace
}  // namespace doorkit

namespace doorkit {
namespace {

using testing::Call;
using testing::EndOf;

// A waiting door sleeps until its next minute tick and no longer: the time
// slice is told when that is (the first reading 60.5 s past MinuteMark), and
// a door that polls sets a shorter slice.
TEST(GetKeyWaits, TheTimeSliceIsToldWhenTheNextTickIsDue) {
  struct Case {
    const char* name;
    int markH, markM, markS;  // MinuteMark
    int h, m, s, hs;          // the clock
    int sliceMs;              // the slice's length, -1 its default
    int dueMs;
  } cases[] = {
      {"just stamped", 12, 0, 0, 12, 0, 0, 0, -1, 60510},
      {"stamped rounded up", 12, 0, 1, 12, 0, 0, 60, -1, 60910},
      {"twenty seconds on", 12, 0, 0, 12, 0, 20, 25, -1, 40260},
      {"across midnight", 23, 59, 50, 0, 0, 10, 0, -1, 40510},
      {"the tick is due now", 12, 0, 0, 12, 1, 1, 0, -1, 0},
      {"a slice of 200 ms", 12, 0, 0, 12, 0, 0, 0, 200, 200},
      {"a slice of nothing", 12, 0, 0, 12, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    call.s.info.TimeLeft = 30;
    call.s.info.MinuteMark = call.s.info.IdleSince = (c.markH * 60 + c.markM) * 60 + c.markS;
    call.fake.clock.Set(c.h, c.m, c.s, c.hs);
    call.fake.timeSlice.SetLength(c.sliceMs);
    std::int16_t from = 0;
    GetKey(call.s, from);
    EXPECT_EQ(call.fake.timeSlice.lastDueMs, c.dueMs);
    EXPECT_TRUE(call.fake.timeSlice.lastWake.keys && call.fake.timeSlice.lastWake.caller);
  }
}

// A caller whose line takes nothing (XOFF held): the door's output waits in
// the port, and past a few kB the pump waits for the line, where the call's
// rules go on.
struct HeldLineCall : Call {
  HeldLineCall() {
    port = &Connect(Graphics::Ansi);
    s.info.TimeLeft = 30;
    s.info.IdleSince = s.info.MinuteMark = 12 * 3600;
    s.keepRulesWhileLineWaits = KeepRulesWhileLineWaits;  // as RunDoor hands them to the pump
    port->HoldLine(true);
    fake.timeSlice.onRelease = [this] {
      if (fake.timeSlice.releases > 10000) throw std::runtime_error("the door never went on");
      wakes.push_back(fake.timeSlice.lastWake);
      fake.clock.Advance(10);
      if (onWait) onWait(static_cast<int>(wakes.size()));
    };
  }
  void Flood() { SendText(s, std::string(5000, 'x')); }
  FakeSerialPort* port = nullptr;
  std::vector<WakeOn> wakes;
  std::function<void(int)> onWait;  // with the number of the wait
};

TEST(HeldLineRules, TheTimeLimitStillEndsTheCall) {
  HeldLineCall call;
  call.s.info.TimeLeft = 1;
  EXPECT_EQ(EndOf([&] { call.Flood(); }).code, 0);
  EXPECT_EQ(call.s.info.TimeLeft, 0);
  EXPECT_EQ(call.port->Sent().find('x'), std::string::npos) << "never sent: the line took nothing";
  EXPECT_TRUE(call.port->Closed());
  for (const WakeOn& w : call.wakes)
    EXPECT_TRUE(w.keys && !w.caller) << "a caller's byte waits for GetKey";
}

TEST(HeldLineRules, TheSysopsKeysAreObeyedAndOtherKeysWaitForGetKey) {
  HeldLineCall call;
  call.onWait = [&](int wait) {
    if (wait == 1) call.fake.keyboard.Press("a");
    if (wait == 2) call.fake.keyboard.PressExtended(132);  // Ctrl+PgUp: a minute more, now
    if (wait == 3) call.port->HoldLine(false);
  };
  call.Flood();
  EXPECT_EQ(call.s.info.TimeLeft, 31);
  EXPECT_EQ(call.port->Sent().find(std::string(5000, 'x')) != std::string::npos, true);
  std::int16_t from = 0;
  EXPECT_EQ(GetKey(call.s, from), "a");
  EXPECT_EQ(call.fake.timeSlice.lastDueMs, 0) << "a held key is at hand: no sleep";
  EXPECT_EQ(from, 1);

  HeldLineCall f7;
  f7.onWait = [&](int wait) {
    if (wait == 2) f7.fake.keyboard.PressExtended(65);
  };
  EXPECT_EQ(EndOf([&] { f7.Flood(); }).code, 0);
}

TEST(HeldLineRules, WithoutTheCallsRulesOnlyTheCarrierEndsTheWait) {
  Call call;
  FakeSerialPort& port = call.Connect(Graphics::Ansi);
  port.HoldLine(true);
  call.fake.timeSlice.onRelease = [&] {
    if (call.fake.timeSlice.releases == 3) port.DropCarrier();
  };
  SendText(call.s, std::string(5000, 'x'));  // returns: the carrier is gone
  EXPECT_EQ(call.fake.timeSlice.releases, 3);
  EXPECT_EQ(call.fake.timeSlice.lastWake.keys, false);
  std::int16_t from = 0;
  EXPECT_EQ(EndOf([&] { GetKey(call.s, from); }).code, 0);
}

}  // namespace
}  // namespace doorkit
