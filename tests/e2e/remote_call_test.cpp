// The built door with a real caller: over a pty pair (the door opening the
// slave as its COM1 device, or the slave as its standard input and output)
// and over a socket pair it inherits, plain and with telnet framing. Drop
// files are the ones BBS packages write; the caller's bytes, the screens and
// the drop file written back are checked byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <filesystem>

#include "kit/codecs/telnet.h"
#include "support/call.h"
#include "support/caller.h"
#include "support/door_codes.h"

namespace {

using doorkit::testing::Caller;
using doorkit::testing::Codes;
using doorkit::testing::Line;
using doorkit::testing::TempDir;
namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(WS41_SOURCE_DIR) / "tests/e2e/fixtures";

std::string Fixture(const std::string& name) {
  std::ifstream in(kFixtures / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A BBS directory with the door's files and one drop file from the fixtures.
struct Bbs {
  Bbs(const std::string& dropFile, int dropType) : dropFile(dropFile) {
    dir.Write("WS41.CFG", "Springfield Nights\r\nJoe Sysop\r\n" + dir.path().string() + "/\r\n " +
                              std::to_string(dropType) + " \r\n");
    dir.Write("ws41.dat",
              "Joe Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
    dir.Write("LastMsg.WS4", "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    dir.Write(dropFile, Fixture(dropFile));
  }
  std::string Dir() const { return dir.path().string(); }
  std::string Drop() const { return dir.Read(dropFile); }
  ino_t DropInode() const {
    struct stat st {};
    stat((dir.path() / dropFile).c_str(), &st);
    return st.st_ino;
  }
  TempDir dir;
  std::string dropFile;
};

const char* const kLines[] = {"Hello, world", "", "line \xff three", "", "", "", "the end"};

// Everything the door sends in a call answered Y with kLines.
std::string WholeCall(const Codes& c) {
  std::string want = c.Opening() + "y" + c.Color(15, 0) + c.At(9, 1, 7) +
                     "You have up to 60 chars/line and 7 lines";
  for (int n = 1; n <= 7; ++n) want += c.Label(n) + kLines[n - 1] + c.Color(0, 0);
  return want + c.Color(9, 0) + c.At(19, 1, 17) + "Saving... Please wait..." + c.Reset();
}

std::string TelnetEncoded(std::string_view data) {
  std::string out;
  for (char ch : data) {
    out += ch;
    if (ch == '\xff') out += ch;
  }
  return out;
}

const std::string kTelnetOffers = doorkit::TelnetCodec().Offers();

std::string Screen(bool ansi, const std::string& name) {
  std::string out = "@CLS@\r\n" + std::string(ansi ? "\x1b[0;1;34m" : "") +
                    "Wallscrawl v4.10\r\n\r\n" + (ansi ? "\x1b[0;1m" : "") + name +
                    " just joyfully announced:\r\n\r\n";
  for (const char* line : kLines) out += std::string(line) + "\r\n";
  return out + "\r\n@PAUSE@\r\n\r\nAwhile back, Old Timer had to say this:\r\n\r\nold one\r\n" +
         "\r\n\r\n\r\n\r\n\r\n\r\n\r\n@PAUSE@\r\n@CLS@\r\n";
}

enum class Kind { SerialPty, StdioPty, Socket, TelnetSocket };

Line LineOf(Kind k) {
  switch (k) {
    case Kind::SerialPty: return Line::SerialPty;
    case Kind::StdioPty: return Line::StdioPty;
    default: return Line::Socket;
  }
}

std::vector<std::string> ArgsOf(Kind k, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"ws41.cfg"};
  if (k == Kind::StdioPty) args.push_back("STDIO");
  if (k == Kind::Socket) args.push_back("-H3");
  if (k == Kind::TelnetSocket) args.insert(args.end(), {"-h3", "telnet"});
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

bool Raw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_oflag & OPOST) == 0;
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

struct DropCase {
  const char* file;
  int type;
  int mode;  // the GraphicsMode the file gives
  Kind kind;
  const char* name;     // UserName as the file gives it
  const char* written;  // the expected file after the call; empty: as it was
};

// Every drop-file type once, and every connection kind with more than one
// type and mode between them.
const DropCase kDropCases[] = {
    {"dorinfo1.def", 1, 2, Kind::SerialPty, "JOHN DOE", ""},
    {"pcboard.sys", 5, 1, Kind::SerialPty, "JOHN DOE", ""},
    {"door.sys", 2, 1, Kind::StdioPty, "John Doe", ""},
    {"gtuser.bbs", 6, 0, Kind::StdioPty, "JOHN DOE", "gtuser.bbs.written"},
    {"chain.txt", 4, 2, Kind::Socket, "John Doe", "chain.txt.written"},
    {"callinfo.bbs", 3, 0, Kind::TelnetSocket, "JOHN DOE", ""},
    {"sfdoors.dat", 7, 1, Kind::TelnetSocket, "JOHN DOE", ""},
};

TEST(RemoteCall, EachDropFileTypeOverItsConnectionFromClearToColourReset) {
  for (const DropCase& d : kDropCases) {
    SCOPED_TRACE(d.file);
    Bbs bbs(d.file, d.type);
    const bool telnet = d.kind == Kind::TelnetSocket;
    Caller caller(bbs.Dir(), LineOf(d.kind), ArgsOf(d.kind));
    const termios& before = caller.StartMode();
    termios during{}, after{};
    if (caller.Slave() >= 0) {
      ASSERT_FALSE(Raw(before));
    }
    // A telnet client's answers to the door's offers; they need no reply.
    if (telnet) caller.Send("\xff\xfd\x01\xff\xfd\x03");
    const Codes c{d.mode};
    auto wire = [&](const std::string& bytes) { return telnet ? TelnetEncoded(bytes) : bytes; };
    const std::string opening = (telnet ? kTelnetOffers : "") + wire(c.Opening());
    ASSERT_TRUE(caller.WaitFor(opening, 10)) << testing::PrintToString(caller.Received());
    if (caller.Slave() >= 0) {
      tcgetattr(caller.Slave(), &during);
      EXPECT_TRUE(Raw(during));
    }
    caller.Send("y");
    for (int n = 1; n <= 7; ++n) {
      ASSERT_TRUE(caller.WaitFor(wire(c.Label(n)), 10)) << n;
      // Telnet clients end a line with CR LF or CR NUL; both are one Enter.
      const std::string end = !telnet ? "\r" : n % 2 ? std::string("\r\n") : std::string("\r\0", 2);
      caller.Send(wire(kLines[n - 1]) + end);
    }
    ASSERT_EQ(caller.Exit(10), 0) << bbs.dir.Read("door.err");
    EXPECT_EQ(caller.Received(), (telnet ? kTelnetOffers : "") + wire(WholeCall(c)));
    EXPECT_EQ(bbs.Drop(), Fixture(*d.written ? d.written : d.file));
    EXPECT_EQ(bbs.dir.Read("AUTO.ANS"), Screen(true, d.name));
    EXPECT_EQ(bbs.dir.Read("AUTO.ASC"), Screen(false, d.name));
    EXPECT_EQ(bbs.dir.Read("door.err"), "");
    if (caller.Slave() >= 0) {
      tcgetattr(caller.Slave(), &after);
      EXPECT_TRUE(SameMode(before, after));
    }
    // The BBS reads its descriptor again after the door: blocking, as it was.
    if (caller.BbsDescriptor() >= 0) {
      EXPECT_EQ(fcntl(caller.BbsDescriptor(), F_GETFL), caller.StartFlags());
    }
  }
}

// Ways a call ends before its seven lines: the caller's side closed, or the
// BBS's signal. The door ends through its ordinary exit and writes the drop
// file back (a replaced file: a new inode) with the time left as read.
struct HangUpCase {
  const char* name;
  const char* file;
  int type;
  Kind kind;
  bool midLine;  // at line 1, after a few keys; else at the question
  int signal;    // 0: the caller hangs up
};

const HangUpCase kHangUps[] = {
    {"caller hangs up at the question, standard input", "gtuser.bbs", 6, Kind::StdioPty, false, 0},
    {"caller hangs up mid-line, COM1 pty", "dorinfo1.def", 1, Kind::SerialPty, true, 0},
    {"caller hangs up mid-line, socket", "chain.txt", 4, Kind::Socket, true, 0},
    {"caller hangs up at the question, telnet", "sfdoors.dat", 7, Kind::TelnetSocket, false, 0},
    {"SIGHUP at the question, COM1 pty", "pcboard.sys", 5, Kind::SerialPty, false, SIGHUP},
    {"SIGHUP mid-line, standard input", "door.sys", 2, Kind::StdioPty, true, SIGHUP},
    {"SIGTERM at the question, socket", "chain.txt", 4, Kind::Socket, false, SIGTERM},
    {"SIGTERM mid-line, telnet", "callinfo.bbs", 3, Kind::TelnetSocket, true, SIGTERM},
};

TEST(RemoteCall, AHangUpOrStopSignalEndsTheDoorWithTheDropFileWrittenBack) {
  for (const HangUpCase& h : kHangUps) {
    SCOPED_TRACE(h.name);
    Bbs bbs(h.file, h.type);
    const ino_t original = bbs.DropInode();
    Caller caller(bbs.Dir(), LineOf(h.kind), ArgsOf(h.kind));
    ASSERT_TRUE(caller.WaitFor("Do you wish to change the AutoMessage? Y/N", 10));
    if (h.midLine) {
      caller.Send("y");
      ASSERT_TRUE(caller.WaitFor("Line #1 ->", 10));
      const std::size_t shown = caller.Received().size();
      caller.Send("half a li");
      ASSERT_TRUE(caller.WaitFor("half a li", 10, shown));
    }
    const auto stop = Caller::Clock::now();
    if (h.signal != 0) {
      caller.Signal(h.signal);
    } else {
      caller.HangUp();
    }
    ASSERT_EQ(caller.Exit(5), 0) << bbs.dir.Read("door.err");
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(caller.Ended() - stop).count();
    RecordProperty(std::string("exit_ms ") + h.name, std::to_string(ms));
    EXPECT_NE(bbs.DropInode(), original);
    const std::string written = std::string(h.file) + ".written";
    EXPECT_EQ(bbs.Drop(), Fixture(fs::exists(kFixtures / written) ? written : h.file));
    EXPECT_FALSE(fs::exists(bbs.dir.path() / "AUTO.ANS"));
    if (caller.BbsDescriptor() >= 0) {
      EXPECT_EQ(fcntl(caller.BbsDescriptor(), F_GETFL), caller.StartFlags());
    }
    // A pty whose caller is still there is back in the mode it was found in.
    if (h.signal != 0 && caller.Slave() >= 0) {
      termios after{};
      tcgetattr(caller.Slave(), &after);
      EXPECT_TRUE(SameMode(caller.StartMode(), after));
    }
  }
}

// Local keys come only from the sysop's terminal: xterm's F7, F9 and
// Ctrl+PgUp and the PC's byte 0 + scan code, sent by the caller, end nothing
// and change no time; the field drops the sequences and the zero bytes and
// keeps the rest as text. A caller's terminal that is
// the door's standard input and output is never taken for the sysop's, also
// when the BBS names it as a descriptor; nothing but the call reaches it.
TEST(RemoteCall, TheCallersFunctionKeysAreTextNotSysopKeys) {
  const std::string keys =
      std::string("\x1b[18~\x1b[20~\x1b[5;5~") + std::string("\0A\0C\0\x84\0v", 8);
  const std::string typed = "AC\x84v";
  struct {
    const char* name;
    Line line;
    std::vector<std::string> args;
    const char* file;
    int type, mode;
    bool consoleLetGo;  // the door had taken the terminal for the sysop's before it knew
  } const cases[] = {
      {"STDIO", Line::StdioPty, {"WS41.CFG", "STDIO"}, "door.sys", 2, 1, false},
      {"standard input as -H0", Line::StdioPty, {"WS41.CFG", "-H0"}, "door.sys", 2, 1, false},
      {"standard output as -H1", Line::StdioPty, {"WS41.CFG", "-H1"}, "door.sys", 2, 1, false},
      {"COM1 is standard input", Line::StdioPty, {"WS41.CFG"}, "dorinfo1.def", 1, 2, true},
      {"telnet socket", Line::Socket, {"WS41.CFG", "-H3", "TELNET"}, "door.sys", 2, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bbs bbs(c.file, c.type);
    Caller caller(bbs.Dir(), c.line, c.args);
    ASSERT_TRUE(caller.WaitFor("Do you wish to change the AutoMessage? Y/N", 10));
    caller.Send("y");
    ASSERT_TRUE(caller.WaitFor("Line #1 ->", 10));
    const std::size_t shown = caller.Received().size();
    caller.Send(keys + "\r");
    ASSERT_TRUE(caller.WaitFor(typed, 10, shown));
    ASSERT_TRUE(caller.WaitFor("Line #2 ->", 10, shown));
    caller.Send("\r\r\r\r\r\r");
    ASSERT_EQ(caller.Exit(10), 0);
    EXPECT_EQ(bbs.Drop(), Fixture(c.file));
    const Codes codes{c.mode};
    const std::string opening = (c.line == Line::Socket ? kTelnetOffers : "") + codes.Opening();
    const std::string& got = caller.Received();
    if (c.consoleLetGo) {
      EXPECT_NE(got.find(opening), std::string::npos);
    } else {
      EXPECT_EQ(got.substr(0, opening.size()), opening);
    }
    EXPECT_TRUE(got.ends_with("Saving... Please wait..." + codes.Reset()));
    // The bulletin screen has the line as the field kept it.
    const std::string screen = bbs.dir.Read("AUTO.ASC");
    EXPECT_NE(screen.find("announced:\r\n\r\nAC\x84v\r\n\r\n"), std::string::npos)
        << testing::PrintToString(screen);
  }
}

// Only keys typed once the question has been sent answer it: an Enter the
// BBS passed on from its menu, already in the socket when the door starts,
// is dropped, while a whole answer pasted the moment the question shows is
// kept, its Enter as the client sends it (a raw client's bare LF too).
TEST(RemoteCall, AKeyBeforeTheQuestionAnswersNothingAndAFastAnswerIsKept) {
  struct {
    const char* name;
    Kind kind;
    std::string before, enter;
  } const cases[] = {
      {"raw socket, LF", Kind::Socket, "\r\n", "\n"},
      {"raw socket, CR LF", Kind::Socket, "\n", "\r\n"},
      {"telnet, CR NUL", Kind::TelnetSocket, std::string("\r\0", 2), std::string("\r\0", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bbs bbs("door.sys", 2);
    Caller caller(bbs.Dir(), Line::Socket, ArgsOf(c.kind), {}, WS41_BINARY_DIR "/door/ws41",
                  c.before);
    ASSERT_TRUE(caller.WaitFor("Do you wish to change the AutoMessage? Y/N", 10));
    std::string typed = "y" + c.enter;
    for (int n = 1; n <= 7; ++n) typed += "line " + std::to_string(n) + c.enter;
    caller.Send(typed);
    ASSERT_EQ(caller.Exit(10), 0) << bbs.dir.Read("door.err");
    EXPECT_NE(bbs.dir.Read("AUTO.ASC")
                  .find("line 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\n"
                        "line 6\r\nline 7\r\n"),
              std::string::npos)
        << bbs.dir.Read("AUTO.ASC");
  }
}

// A connection that cannot be opened ends the start-up: exit code 1 and one
// line naming the connection and the reason, and for a serial port what a
// caller on another line needs.
const std::string kComHint =
    " (COM1; a caller on standard input or a socket needs STDIO, -H<n> or CONNECT=<port>)\n";
TEST(RemoteCall, AConnectionThatCannotBeOpenedEndsWithCodeOneAndItsReason) {
  struct {
    const char* name;
    Kind kind;
    std::vector<std::string> args, env;
    std::string error;
  } const cases[] = {
      {"missing device",
       Kind::SerialPty,
       {"WS41.CFG"},
       {"WS41_COM1=/dev/ws41-no-such-modem"},
       "/dev/ws41-no-such-modem: No such file or directory" + kComHint},
      {"device that is no terminal",
       Kind::SerialPty,
       {"WS41.CFG"},
       {"WS41_COM1=/dev/null"},
       "/dev/null: Inappropriate ioctl for device" + kComHint},
      {"closed descriptor",
       Kind::Socket,
       {"WS41.CFG", "-H9"},
       {},
       "descriptor 9: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bbs bbs("dorinfo1.def", 1);
    Caller caller(bbs.Dir(), LineOf(c.kind), c.args, c.env);
    EXPECT_EQ(caller.Exit(5), 1);
    EXPECT_EQ(bbs.dir.Read("door.err"), c.error);
    EXPECT_EQ(caller.Received(), "");
    EXPECT_EQ(bbs.Drop(), Fixture("dorinfo1.def"));
  }
}

}  // namespace
