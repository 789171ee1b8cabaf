// Whole calls of the built door with an emulator of another project as the
// caller's terminal (libvterm), answering what the door asks of it: a UTF-8
// terminal ends up with a UTF-8 call, one that shows bytes gets the code page
// 437 call byte for byte, over a pty and over a socket; over telnet the
// client's own answers count, and a client that refuses them all gets the
// call as before. What is typed is saved in code page 437 either way.
#include <gtest/gtest.h>

#include "kit/call/detect_ansi.h"
#include "support/caller.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace {

using doorkit::testing::Caller;
using doorkit::testing::Line;
using doorkit::testing::TempDir;
using doorkit::testing::ValidUtf8;
using doorkit::testing::VtermScreen;
using namespace std::string_literals;

const std::string kQuestion = "Do you wish to change the AutoMessage? Y/N";
const std::string kProbe = "\x1b[2J\x1b[H" + std::string(doorkit::kCharsetProbe);
const std::string kCafeCp437 = "caf\x82 \xb0\xb1\xb2";
const std::string kCafeUtf8 = "caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93";

// An ANSI caller on COM1 (a pty the door opens, or the socket -H3 gives).
struct Bbs {
  Bbs() {
    dir.Write("WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n" + dir.path().string() + "/\r\n 1 \r\n");
    dir.Write("ws41.dat",
              "Jane Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
    dir.Write("LastMsg.WS4", "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    dir.Write("DORINFO1.DEF",
              "Night Owl BBS\r\nJANE\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOE\r\n"
              "CALLER\r\nSpringfield\r\n1\r\n30\r\n45\r\n");
  }
  std::string Dir() const { return dir.path().string(); }
  TempDir dir;
};

// The door's bytes without telnet's commands and subnegotiations.
std::string TelnetData(std::string_view wire) {
  std::string out;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] != '\xff') {
      out += wire[i];
    } else if (i + 1 < wire.size() && wire[i + 1] == '\xff') {
      out += wire[++i];
    } else if (i + 1 < wire.size() && wire[i + 1] == '\xfa') {
      i = wire.find("\xff\xf0", i);
      if (i == std::string::npos) break;
      ++i;
    } else {
      i += 2;
    }
  }
  return out;
}

// The caller's terminal on the door's line: each look draws what came and,
// if it answers, sends back what the terminal says of itself.
struct Terminal {
  Terminal(Caller& caller, VtermScreen::Reads reads, bool answers, bool telnet)
      : caller(caller), screen(24, 80, reads), answers(answers), telnet(telnet) {}
  std::string Stream() const { return telnet ? TelnetData(caller.Received()) : caller.Received(); }
  bool WaitFor(const std::string& text, double seconds = 10) {
    for (int i = 0; i < seconds * 50; ++i) {
      caller.WaitFor("\x01\x02\x03", 0.02);
      const std::string stream = Stream();
      screen.Feed(std::string_view(stream).substr(fed));
      fed = stream.size();
      const std::string said = screen.Answers();
      if (answers && !said.empty()) caller.Send(said);
      if (stream.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Answers Y and types the first line; Enter for the rest.
  void TypeMessage(const std::string& line) {
    ASSERT_TRUE(WaitFor(kQuestion)) << testing::PrintToString(caller.Received());
    caller.Send("y");
    ASSERT_TRUE(WaitFor("Line #1 ->"));
    caller.Send(line + "\r");
    for (int n = 2; n <= 7; ++n) {
      ASSERT_TRUE(WaitFor("Line #" + std::to_string(n) + " ->")) << n;
      caller.Send("\r");
    }
    ASSERT_TRUE(WaitFor("Saving... Please wait..."));
  }
  Caller& caller;
  VtermScreen screen;
  bool answers, telnet;
  std::size_t fed = 0;
};

// Row 11 from the typed line's first column: what the caller sees of it.
std::u32string TypedAsSeen(const VtermScreen& screen) {
  std::u32string seen;
  for (int col = 11; col < 19; ++col) seen += screen.At(11, col).ch;
  return seen;
}

std::vector<std::string> ArgsFor(Line line, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"WS41.CFG"};
  if (line == Line::Socket) args.push_back("-H3");
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

struct CallRun {
  std::string stream, asc;
};

CallRun Call(Line line, VtermScreen::Reads reads, const std::vector<std::string>& words,
             const std::string& typed, std::u32string* seen = nullptr) {
  Bbs bbs;
  Caller caller(bbs.Dir(), line, ArgsFor(line, words));
  Terminal terminal(caller, reads, true, false);
  terminal.TypeMessage(typed);
  EXPECT_EQ(caller.Exit(10), 0) << bbs.dir.Read("door.err");
  if (seen) *seen = TypedAsSeen(terminal.screen);
  return {caller.Received(), bbs.dir.Read("AUTO.ASC")};
}

const std::u32string kCafeSeen = U"caf\u00e9 \u2591\u2592\u2593";

TEST(TerminalFound, AUtf8TerminalEndsUpWithAUtf8Call) {
  for (Line line : {Line::SerialPty, Line::Socket}) {
    SCOPED_TRACE(line == Line::Socket ? "socket" : "pty");
    std::u32string seen;
    const CallRun run = Call(line, VtermScreen::Reads::Utf8, {}, kCafeUtf8, &seen);
    EXPECT_EQ(run.stream.find(kProbe), run.stream.find("\x1b[2J\x1b[H\x1b[2;1H"));
    EXPECT_TRUE(ValidUtf8(run.stream)) << testing::PrintToString(run.stream);
    EXPECT_NE(run.stream.find(kCafeUtf8), std::string::npos) << "the echo in UTF-8";
    EXPECT_EQ(seen, kCafeSeen);
    EXPECT_NE(run.asc.find("announced:\r\n\r\n" + kCafeCp437 + "\r\n"), std::string::npos);
  }
}

// The test's probe aside, the call is the one the CP437 word gives.
TEST(TerminalFound, ATerminalShowingBytesGetsTheCodePage437CallByteForByte) {
  for (Line line : {Line::SerialPty, Line::Socket}) {
    SCOPED_TRACE(line == Line::Socket ? "socket" : "pty");
    std::u32string seen;
    CallRun tested = Call(line, VtermScreen::Reads::Cp437, {}, kCafeCp437, &seen);
    const CallRun forced = Call(line, VtermScreen::Reads::Cp437, {"CP437"}, kCafeCp437);
    const std::size_t at = tested.stream.find(kProbe);
    ASSERT_NE(at, std::string::npos);
    tested.stream.erase(at, kProbe.size());
    EXPECT_EQ(tested.stream, forced.stream);
    EXPECT_EQ(forced.stream.find("\x1b[6n"), std::string::npos) << "CP437: no test";
    EXPECT_EQ(seen, kCafeSeen);
    EXPECT_EQ(tested.asc, forced.asc);
  }
}

// The UTF8 word on a terminal that answers as showing bytes: no test, UTF-8.
TEST(TerminalFound, TheUtf8WordForcesUtf8) {
  const CallRun run = Call(Line::SerialPty, VtermScreen::Reads::Cp437, {"UTF8"}, kCafeUtf8);
  EXPECT_EQ(run.stream.find("\x1b[6n"), std::string::npos);
  EXPECT_NE(run.stream.find(kCafeUtf8), std::string::npos);
  EXPECT_NE(run.asc.find(kCafeCp437), std::string::npos);
}

// The terminal answers no cursor-position request: the client's own
// telnet answers are what counts.
TEST(TerminalFound, ATelnetClientsAnswersCount) {
  struct Case {
    const char* name;
    std::string answers;
    bool utf8;
  } cases[] = {
      {"xterm-256color accepting UTF-8",
       "\xff\xfb\x18\xff\xfa\x18\x00xterm-"
       "256color\xff\xf0\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
       "\xff\xfd\x2a\xff\xfa\x2a\x02UTF-8\xff\xf0"s,
       true},
      {"refusing them all", "\xff\xfc\x18\xff\xfc\x1f\xff\xfe\x2a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bbs bbs;
    Caller caller(bbs.Dir(), Line::Socket, ArgsFor(Line::Socket, {"TELNET"}));
    caller.Send("\xff\xfd\x01\xff\xfd\x03" + c.answers);
    Terminal terminal(caller, c.utf8 ? VtermScreen::Reads::Utf8 : VtermScreen::Reads::Cp437, false,
                      true);
    terminal.TypeMessage(c.utf8 ? kCafeUtf8 : kCafeCp437);
    ASSERT_EQ(caller.Exit(10), 0) << bbs.dir.Read("door.err");
    const std::string stream = terminal.Stream();
    EXPECT_EQ(stream.find(kCafeUtf8) != std::string::npos, c.utf8)
        << testing::PrintToString(stream);
    EXPECT_EQ(stream.find(kCafeCp437) != std::string::npos, !c.utf8);
    EXPECT_EQ(TypedAsSeen(terminal.screen), kCafeSeen);
    EXPECT_NE(bbs.dir.Read("AUTO.ASC").find(kCafeCp437), std::string::npos);
  }
}

}  // namespace
