// Terminal detection over a scripted connection: the probe's bytes, the
// answers of ANSI and AVATAR terminals early, late and never, and the
// answers that do not count.
#include "kit/call/detect_ansi.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "kit/call/get_key.h"
#include "kit/platform/linux_devices.h"
#include "kit/platform/linux_serial.h"
#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/utf8_caller.h"
#include "support/call.h"
#include "support/real_call.h"

namespace doorkit {
namespace {

using testing::Call;
using testing::kAnsi;
using testing::kAvatar;
using testing::kPlain;

const std::string kProbe = "\x1b[30;40m\x19 \x14\x1b[6n";

// The caller's terminal answers once `after` seconds have passed since the
// probe went out; the clock moves a twentieth of a second each release.
struct ProbeCall : Call {
  explicit ProbeCall(std::string answer = "", double after = 0, Graphics mode = kAnsi)
      : Call(mode) {
    fake.timeSlice.onRelease = [this, answer, after] {
      if (fake.timeSlice.releases > 10000) throw std::runtime_error("the probe never ended");
      fake.clock.Advance(0.05);
      waited += 0.05;
      if (!answered && !answer.empty() && waited >= after - 1e-9) {
        port->Receive(answer);
        answered = true;
      }
    };
  }
  double waited = 0;
  bool answered = false;
};

TEST(DetectAnsi, TheTerminalsAnswerTellsWhatItIs) {
  struct Case {
    const char* name;
    std::string answer;
    double after;
    std::int16_t result;
  } cases[] = {
      {"ANSI during the sleep", "\x1b[1;4R", 0.2, 1},
      {"AVATAR during the sleep", "\x1b[1;21R", 0.2, 2},
      {"ANSI late in the answer window", "\x1b[1;4R", 1.6, 1},
      {"AVATAR late in the answer window", "\x1b[1;21R", 1.6, 2},
      {"too late", "\x1b[1;4R", 2.5, 0},
      {"no answer", "", 0, 0},
      {"leading zeros", "\x1b[01;04R", 0.2, 0},
      {"another row", "\x1b[2;4R", 0.2, 0},
      {"noise before the answer", "xy\x1b[\x1b[1;21R", 0.2, 2},
      {"bytes after the answer", "\x1b[1;4Rzz", 0.2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeCall call(c.answer, c.after);
    EXPECT_EQ(DetectAnsi(call.s), c.result);
    EXPECT_EQ(call.s.info.GraphicsMode, kAnsi);
    EXPECT_LE(call.waited, 2.2) << "a second of sleep and 1.1 of answer window at most";
  }
}

// ANSI and AVATAR callers get the screen cleared first, which puts black on
// black in the colour cache; a plain caller gets the probe alone.
TEST(DetectAnsi, TheProbeFollowsAClearInColourModesOnly) {
  struct Case {
    Graphics mode;
    std::string sent;
    std::int16_t cachedFg;
  } cases[] = {
      {kPlain, kProbe, 7},
      {kAnsi, "\x1b[0;30;40m\x1b[2J\x1b[H" + kProbe, 0},
      {kAvatar, testing::Bytes({22, 1, 0, 12}) + kProbe, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ProbeCall call("", 0, c.mode);
    call.s.colors = {7, 0};
    DetectAnsi(call.s);
    EXPECT_EQ(call.Sent(), c.sent);
    EXPECT_EQ(call.s.colors.Foreground, c.cachedFg);
    EXPECT_EQ(testing::RowText(call.fake.video, 1).substr(0, 3), "   ") << "not drawn locally";
  }
}

TEST(DetectAnsi, AnAnswerWaitingBeforeTheProbeIsDiscarded) {
  ProbeCall call;
  call.port->Receive("\x1b[1;4R");
  EXPECT_EQ(DetectAnsi(call.s), 0);
}

// The key cuts the sleep short, so an answer that comes 1.5 seconds after
// the probe is past the answer window.
TEST(DetectAnsi, ALocalKeyEndsTheSleepEarly) {
  ProbeCall slept("\x1b[1;4R", 1.5);
  EXPECT_EQ(DetectAnsi(slept.s), 1);
  ProbeCall cut("\x1b[1;4R", 1.5);
  cut.fake.keyboard.Press("x");
  EXPECT_EQ(DetectAnsi(cut.s), 0);
  EXPECT_EQ(cut.fake.keyboard.ReadKey(), "x") << "the key is still the sysop's";
}

TEST(DetectAnsi, LocalModeTestsNothing) {
  Call call(kAnsi, false);
  EXPECT_EQ(DetectAnsi(call.s), 3);
  EXPECT_EQ(call.fake.timeSlice.releases, 0);
  EXPECT_EQ(call.s.emulator.CursorRow, 1);
}

// ---- a real line: the caller's terminal on the master side of a pty ----

// A terminal that waits for the probe's cursor request and then, after a
// pause, sends its answer (or nothing, when the answer is empty).
class PtyTerminal {
 public:
  PtyTerminal(std::string answer, std::chrono::milliseconds pause) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    slave_ = ptsname(master_);
    hold_ = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    terminal_ = std::thread([this, answer, pause] { Answer(answer, pause); });
  }
  ~PtyTerminal() {
    terminal_.join();
    close(hold_);
    close(master_);
  }
  const std::string& SlavePath() const { return slave_; }

 private:
  void Answer(const std::string& answer, std::chrono::milliseconds pause) {
    char buffer[256];
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find("\x1b[6n") == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) seen_.append(buffer, static_cast<std::size_t>(n));
    }
    std::this_thread::sleep_for(pause);
    if (!answer.empty()) (void)!write(master_, answer.data(), answer.size());
  }
  int master_ = -1, hold_ = -1;
  std::string slave_;
  std::string seen_;
  std::thread terminal_;
};

// The kit's real clock, time slice and connection; the rest faked.
struct RealLineCall {
  explicit RealLineCall(const std::string& device) {
    setenv("WS41_COM7", device.c_str(), 1);
    ConnectionRequest request;
    request.port = 7;
    std::string error;
    s.port = LinuxConnections().Open(request, error);
    EXPECT_TRUE(s.port) << error;
    s.info.ComPort = 7;
    s.info.GraphicsMode = Graphics::Ansi;
    InitLocalScreen(s);
    SetDoorWindow(s);
    timeSlice.connection = [this] { return s.port.get(); };
  }
  ~RealLineCall() { unsetenv("WS41_COM7"); }
  FakePlatform fake;
  NoKeyboard keyboard;
  LocalClock clock;
  PollTimeSlice timeSlice{fake.video, nullptr, keyboard};
  Platform pc{fake.video, keyboard, clock, fake.speaker, timeSlice, fake.shell, fake.connections};
  Session s{pc};
};

// The late answer comes 1.3 seconds after the probe, past the second of
// sleep; the answer window stays open until at least 2.1 seconds.
TEST(DetectAnsiOnALine, TerminalsAnswerEarlyLateOrNever) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::string answer;
    milliseconds pause;
    std::int16_t result;
  } cases[] = {
      {"ANSI", "\x1b[1;4R", milliseconds(50), 1},
      {"AVATAR", "\x1b[1;21R", milliseconds(50), 2},
      {"late ANSI", "\x1b[1;4R", milliseconds(1300), 1},
      {"no answer", "", milliseconds(0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerminal terminal(c.answer, c.pause);
    RealLineCall call(terminal.SlavePath());
    ASSERT_TRUE(call.s.port);
    EXPECT_EQ(DetectAnsi(call.s), c.result);
    call.s.port.reset();
  }
}

// Against the real clock: a caller who never answers costs the second of
// sleep and the 1.1 seconds of the answer window, and no more; a key the
// sysop presses in the sleep ends it and is read afterwards. The bounds are
// loose for a loaded machine.
TEST(DetectAnsiOnTheRealClock, TheSleepAndTheWindowEndOnTime) {
  {
    SCOPED_TRACE("no answer");
    testing::RealCall call;
    std::int16_t result = -1;
    const double took = testing::RealCall::Timed([&] { result = DetectAnsi(call.s); });
    EXPECT_EQ(result, 0);
    EXPECT_GE(took, 2.1 - 0.012);
    EXPECT_LT(took, 2.1 + testing::RealCall::kSlack);
  }
  {
    SCOPED_TRACE("the sysop's key in the sleep");
    testing::RealCall call;
    std::int16_t result = -1;
    std::thread sysop([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      call.SysopTypes("k");
    });
    const double took = testing::RealCall::Timed([&] { result = DetectAnsi(call.s); });
    sysop.join();
    EXPECT_EQ(result, 0);
    EXPECT_GE(took, 0.3 + 1.1 - 0.012);
    EXPECT_LT(took, 0.3 + 1.1 + testing::RealCall::kSlack);
    EXPECT_EQ(call.keyboard.ReadKey(), "k");
  }
}

}  // namespace
}  // namespace doorkit

namespace doorkit {
namespace {

// The character-set test: the probe, then GetKey reading what comes.
struct CharsetCall : Call {
  explicit CharsetCall(Graphics mode = kAnsi) : Call(mode) {
    s.info.MinuteMark = s.info.IdleSince = WholeSecondsOfDay(s);
    fake.timeSlice.SetLength(0);
  }
  // Every key GetKey gives while the caller's bytes last, and one pass more.
  std::string Keys() {
    std::string keys;
    std::int16_t local = 0;
    do keys += GetKey(s, local);
    while (CallerBytesWaiting(s));
    keys += GetKey(s, local);
    return keys;
  }
};

TEST(CharsetTest, TheAnswerSettlesTheCallAndIsNeverAKey) {
  struct Case {
    const char* name;
    std::string typed;
    double after;  // seconds after the probe
    bool utf8;
    std::string keys;
  } cases[] = {
      {"one column: UTF-8", "\x1b[2;2R", 0.3, true, ""},
      {"three columns: bytes", "\x1b[2;4R", 0.3, false, ""},
      {"keys round the answer stay keys", "y\x1b[2;2Rn", 0.3, true, "yn"},
      {"a late answer is still no key, and no longer counts", "\x1b[2;2R", 6, false, ""},
      {"shifted F3 is no answer", "\x1b[1;2R", 0.3, false, "\x1b[1;2R"},
      {"another row is no answer", "\x1b[3;2R", 0.3, false, "\x1b[3;2R"},
      {"a cut answer is keys", "\x1b[2;", 0.3, false, "\x1b[2;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetCall call;
    TestCallerCharset(call.s);
    EXPECT_TRUE(call.Sent().ends_with("\x1b[2J\x1b[H" + std::string(kCharsetProbe)));
    call.fake.clock.Advance(c.after);
    call.port->Receive(c.typed);
    EXPECT_EQ(call.Keys(), c.keys);
    EXPECT_EQ(call.s.callerUtf8, c.utf8);
    EXPECT_STREQ(CallerCharsetName(call.s), c.utf8 ? "UTF-8" : "CP437");
  }
}

// Found UTF-8, the screen goes again from the cells: its box character as
// UTF-8, the cursor and colour back where they were.
TEST(CharsetTest, FoundUtf8TheCallersScreenIsDrawnAgainInUtf8) {
  CharsetCall call;
  TestCallerCharset(call.s);
  PrintAt(call.s, 3, 5, "\xc9\xcd\xbb", 14, 1);
  PrintAt(call.s, 7, 10, "Y/N", 15, 0);
  call.port->ClearSent();
  call.port->Receive("\x1b[2;2R");
  call.Keys();
  const std::string& sent = call.Sent();
  EXPECT_NE(sent.find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"), std::string::npos);
  EXPECT_EQ(sent.find("\xc9\xcd"), std::string::npos);
  EXPECT_TRUE(sent.ends_with("\x1b[7;13H\x1b[1;37;40m")) << ::testing::PrintToString(sent);
  // What the caller types after it is still code page 437 in the door.
  call.port->Receive("\xe2\x96\x91");
  EXPECT_EQ(call.Keys(), "\xb0");
}

TEST(CharsetTest, ATelnetClientsAnswerCountsAsTheProbesDoes) {
  using Said = CallerTerminal::Charset;
  for (Said said : {Said::Utf8, Said::Other}) {
    CharsetCall call;
    TestCallerCharset(call.s);
    call.port->terminal.charset = said;
    call.Keys();
    EXPECT_EQ(call.s.callerUtf8, said == Said::Utf8);
    // The probe's answer after it changes nothing, and is no key.
    call.port->Receive("\x1b[2;2R");
    EXPECT_EQ(call.Keys(), "");
    EXPECT_EQ(call.s.callerUtf8, said == Said::Utf8);
  }
}

// Keys sent before the question are dropped; the probe's answer among them
// still counts.
TEST(CharsetTest, TheAnswerAmongDroppedKeysStillCounts) {
  CharsetCall call;
  TestCallerCharset(call.s);
  DropKeysSentBeforeNextWait(call.s);
  call.port->Receive("\r\x1b[2;2Ry");
  EXPECT_EQ(call.Keys(), "");
  EXPECT_TRUE(call.s.callerUtf8);
}

TEST(CharsetTest, OnlyAnAnsiCallerWithoutAWordIsTested) {
  struct Case {
    const char* name;
    Graphics mode;
    bool connected, forced, utf8;
  } cases[] = {
      {"plain", kPlain, true, false, false},  {"AVATAR", kAvatar, true, false, false},
      {"local", kAnsi, false, false, false},  {"CP437 word", kAnsi, true, true, false},
      {"UTF8 word", kAnsi, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call(c.mode, c.connected);
    call.s.charset.forced = c.forced;
    call.s.callerUtf8 = c.utf8;
    TestCallerCharset(call.s);
    EXPECT_FALSE(call.s.charset.sent);
    if (call.port) {
      EXPECT_EQ(call.Sent(), "");
    }
  }
}

}  // namespace
}  // namespace doorkit
