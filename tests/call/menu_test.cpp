// The light-bar menu: keys from both sides move the bar or choose, hot keys
// in either case, ESC alone, and the caller's other keys ignored.
#include "kit/call/menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "kit/terminal/clock.h"
#include "support/call.h"
#include "support/real_call.h"

namespace doorkit {
namespace {

using testing::Call;
using testing::kAnsi;
using testing::kPlain;

const std::string kUp("\0H", 2), kDown("\0P", 2);

// One scripted key per release: a local key, or bytes from the caller
// (prefixed "c:"). The clock moves a twentieth of a second each time.
struct MenuCall : Call {
  explicit MenuCall(std::vector<std::string> keys, Graphics mode = kAnsi, bool connected = true)
      : Call(mode, connected), script(std::move(keys)) {
    s.info.TimeLeft = 30;
    s.info.IdleSince = s.info.MinuteMark = WholeSecondsOfDay(s);
    fake.timeSlice.onRelease = [this] {
      fake.clock.Advance(0.05);
      if (fake.timeSlice.releases > 10000) throw std::runtime_error("the menu never returned");
      if (next >= script.size()) return;
      const std::string& key = script[next++];
      if (key.starts_with("c:")) port->Receive(key.substr(2));
      else fake.keyboard.Press(key);
    };
  }
  std::int16_t Run(const TextList& items) {
    return LightBarMenu(s, 1, 1, 1 + static_cast<std::int16_t>(items.size()) + 1, 20, "Menu", "", 3,
                        15, 8, 1, 14, 7, 12, 0, 7, items);
  }
  std::vector<std::string> script;
  std::size_t next = 0;
};

const TextList kItems = {"&Open", "&save", "E&xit", "A&&B"};

TEST(LightBarMenu, KeysMoveTheBarOrChoose) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::int16_t chosen;
  } cases[] = {
      {"enter takes the first", {"\r"}, 1},
      {"caller's 2", {"c:2", "c:\r"}, 2},
      {"sysop's 2", {"2", "\r"}, 2},
      {"local cursor down", {kDown, "\r"}, 2},
      {"caller's cursor down", {"c:\x1b[B", "c:\r"}, 2},
      {"caller's cursor up wraps to the last", {"c:\x1b[A", "c:\r"}, 4},
      {"local cursor up wraps to the last", {kUp, "\r"}, 4},
      {"caller's 8 wraps to the last", {"c:8", "c:\r"}, 4},
      {"down from the last wraps to the first", {"8", "2", "\r"}, 1},
      {"hot key", {"c:x"}, 3},
      {"hot key in the other case", {"S"}, 2},
      {"hot key given lower case", {"c:o"}, 1},
      {"a doubled & is no hot key", {"c:b", "c:&", "c:q", kDown, "\r"}, 2},
      {"other extended keys are ignored", {std::string("\0K", 2), "\r"}, 1},
      {"caller's Enter as a bare LF", {"c:2", "c:\n"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuCall call(c.keys);
    EXPECT_EQ(call.Run(kItems), c.chosen);
  }
}

TEST(LightBarMenu, EscapeAloneEndsTheMenu) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    bool connected;
    bool waits;  // for a byte that never comes
  } cases[] = {
      {"caller's ESC alone", {"c:\x1b"}, true, true},
      {"caller's ESC and a letter", {"c:\x1bx"}, true, false},
      {"sysop's ESC without a connection", {"\x1b"}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuCall call(c.keys, kAnsi, c.connected);
    const float start = SecondsOfDay(call.s);
    EXPECT_EQ(call.Run(kItems), -1);
    EXPECT_EQ(SecondsOfDay(call.s) - start >= 0.6f, c.waits);
  }
}

// The cursor and editing keys of today's terminals, with modifiers in
// xterm's and rxvt's forms, are taken whole and do nothing: the caller sees
// what it would have seen without them. Up and
// Down still move the bar, in both forms a terminal may send them.
TEST(LightBarMenu, TheCallersOtherKeysAreIgnored) {
  const std::vector<std::string> noise = {
      "c:\x1b[C",    "c:\x1b[D",    "c:\x1b[H",  "c:\x1b[1~", "c:\x1bOH",
      "c:\x1b[F",    "c:\x1b[4~",   "c:\x1bOF",  "c:\x1b[5~", "c:\x1b[[A",
      "c:\x1b[1;5C", "c:\x1b[1;5A", "c:\x1bO2S", "c:\x1b[2$", "c:\x1bOa",
      "c:\x1b[",  // the last one cut short by the key after it
  };
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::int16_t chosen;
  } cases[] = {
      {"Enter after them", {"c:\r"}, 1},
      {"Down, Down, Up", {"c:\x1b[B", "c:\x1bOB", "c:\x1b[A", "c:\r"}, 2},
      {"Up wraps", {"c:\x1bOA", "c:\r"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MenuCall quiet(c.keys);
    EXPECT_EQ(quiet.Run(kItems), c.chosen);
    std::vector<std::string> keys = noise;
    for (const std::string& key : c.keys) {
      keys.push_back(key);
      keys.insert(keys.end(), noise.begin(), noise.end() - 1);
    }
    MenuCall noisy(keys);
    EXPECT_EQ(noisy.Run(kItems), c.chosen);
    EXPECT_EQ(noisy.Sent(), quiet.Sent());
  }
}

// The caller's 8 and 2 always move the bar: an item whose hot key is 8
// cannot be chosen by it. Of two items with one hot key the first is chosen.
TEST(LightBarMenu, MovesComeBeforeHotKeysAndTheFirstHotKeyWins) {
  MenuCall up({"c:8", "c:\r"});
  EXPECT_EQ(up.Run({"One", "&8 up", "Three"}), 3);
  MenuCall same({"c:A"});
  EXPECT_EQ(same.Run({"&apple", "&Apricot"}), 1);
}

// The bar and the items are right - left - 3 wide; the hot key keeps the
// bar's background when highlighted and the box's otherwise.
TEST(LightBarMenu, ItemsAreDrawnAcrossTheBarInTheirColours) {
  MenuCall call({"2", "\r"});
  call.Run(kItems);
  const PcScreen& screen = call.fake.video;
  EXPECT_EQ(testing::RowText(screen, 2).substr(2, 17), "Open             ");
  EXPECT_EQ(testing::RowText(screen, 3).substr(2, 17), "save             ");
  EXPECT_EQ(testing::RowText(screen, 5).substr(2, 17), "A&B              ");
  EXPECT_EQ(CellAttr(screen.At(2, 3)), 0x1C) << "normal hot key: hotFg on the box";
  EXPECT_EQ(CellAttr(screen.At(2, 4)), 0x17) << "normal text";
  EXPECT_EQ(CellAttr(screen.At(3, 3)), 0x7C) << "highlighted hot key: hotFg on the bar";
  EXPECT_EQ(CellAttr(screen.At(3, 4)), 0x70) << "highlighted text";
  EXPECT_EQ(CellAttr(screen.At(3, 18)), 0x70) << "the bar's last cell";
  EXPECT_EQ(CellAttr(screen.At(3, 19)), 0x10) << "the box's inside after the bar";
}

// Colours and boxes send nothing to a plain caller: the items and the
// blanks of their bars come one a line.
TEST(LightBarMenu, PlainModeSendsTheItemsAsLines) {
  MenuCall call({"c:\r"}, kPlain);
  EXPECT_EQ(call.Run({"&Go", "Stop"}), 1);
  EXPECT_EQ(call.Sent(), "\r\n  Go" + std::string(14, ' ') + "\r\n  Stop" + std::string(12, ' '));
}

TEST(LightBarMenu, ItemsWiderThanTheBarOrNoItemsAtAllDoNotBreakIt) {
  MenuCall wide({"\r"});
  EXPECT_EQ(wide.Run({std::string(30, 'w')}), 1);
  MenuCall none({});
  EXPECT_EQ(none.Run({}), -1);
}

// ---- against the real clock: the kit's own time slice, clock and a socket ----

// The menu's waits end within a few ms of their limits: the wait for the byte
// after the caller's ESC (0.6 s) and the pause after a hot key (0.4 s). The
// bounds are loose for a loaded machine; the figures are bench/'s.
TEST(LightBarMenuOnTheRealClock, ItsWaitsEndOnTime) {
  struct Case {
    const char* name;
    std::string key;
    std::int16_t result;
    double limit;
  } cases[] = {
      {"a lone ESC", "\x1b", -1, 0.6},
      {"a hot key", "s", 2, 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RealCall call;
    std::int16_t result = 0;
    const double took = testing::RealCall::Timed([&] {
      std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        call.CallerSends(c.key);
      });
      result = LightBarMenu(call.s, 1, 1, 6, 20, "Menu", "", 3, 15, 8, 1, 14, 7, 12, 0, 7, kItems);
      caller.join();
    });
    EXPECT_EQ(result, c.result);
    EXPECT_GE(took, 0.1 + c.limit - 0.012);
    EXPECT_LT(took, 0.1 + c.limit + testing::RealCall::kSlack);
  }
}

}  // namespace
}  // namespace doorkit
