// The tip jar over the kit's fakes: a real BBS directory on disk, a caller
// whose keys are queued before the door starts, and a clock that moves only
// when the door waits. Each door ends by ProgramEnded, caught here as RunDoor
// would catch it.
#include "tip_jar.h"

#include <stdlib.h>

#include <doorkit/kit/testing/fakes.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace doorkit;

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::cerr << "FAILED: " << what << '\n';
    ++failures;
  }
}

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A BBS directory for one call: the kit configuration file and DOOR.SYS for
// an ANSI caller on COM1 with 30 minutes left. The door runs in it.
struct Bbs {
  Bbs() {
    // A directory of its own: several runs of the test may go at once.
    std::string name = (fs::temp_directory_path() / "tip-jar-test-XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("no temporary directory: " + name);
    dir = name;
    std::ofstream(dir / "TIPJAR.CFG", std::ios::binary) << "Night Owl BBS\r\nJane Sysop\r\n"
                                                        << dir.string() << "/\r\n 2 \r\n";
    std::ofstream door(dir / "DOOR.SYS", std::ios::binary);
    for (const char* line : {"COM1:", "2400", "8",          "1",           "2400", "Y",   "Y",
                             "Y",     "Y",    "Joe Caller", "Springfield", "555",  "555", "secret",
                             "40",    "3",    "01/01/99",   "1800",        "30",   "GR"})
      door << line << "\r\n";
    fs::current_path(dir);
  }
  ~Bbs() {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
  }
  // Line n (from 1) of the drop file as the door left it.
  std::string DropLine(int n) const {
    std::ifstream in(dir / "DOOR.SYS", std::ios::binary);
    std::string line;
    for (int i = 0; i < n; ++i) std::getline(in, line);
    return line.substr(0, line.find('\r'));
  }
  fs::path dir;
};

// The door over fakes, as RunDoor runs it over the real devices.
struct Call {
  Call() {
    // Time moves only as the door waits; a door that never ends fails the test.
    fake.timeSlice.onRelease = [this] {
      fake.clock.Advance(0.05);
      if (fake.timeSlice.releases > 100000) throw std::runtime_error("the door never ended");
    };
  }
  // The caller's end: what the caller types, and what the door sent.
  FakeSerialPort& caller() { return fake.connections.Next(); }
  int Run() {
    try {
      tipjar::TipJar(s, {"TIPJAR.CFG"});
    } catch (const ProgramEnded& end) {
      return end.code;
    }
    return -1;
  }
  FakePlatform fake;
  Session s{fake.pc};
};

void ATipComesOffTheTimeLeftInTheDropFile() {
  Bbs bbs;
  Call call;
  call.caller().Receive("Nice board!\rf");
  Check(call.Run() == kExitNormal, "the call ends normally");
  const std::string& sent = call.caller().Sent();
  Check(sent.find("Hello, ") != std::string::npos && sent.find("Joe Caller") != std::string::npos,
        "the caller is greeted by name");
  Check(sent.find("Thank you! You have 25 minutes left.") != std::string::npos,
        "the thanks say the time left");
  Check(bbs.DropLine(19) == "25", "DOOR.SYS line 19 holds 25 minutes, not " + bbs.DropLine(19));
  Check(Slurp(bbs.dir / tipjar::kWordsFile) == "Joe Caller: Nice board!\r\n",
        "the word is kept for the sysop");
  Check(call.caller().Closed(), "the connection is closed at the exit");
}

void AHangUpAtTheWordEndsTheCallWithTheTimeKept() {
  Bbs bbs;
  Call call;
  call.caller().DropCarrier();
  Check(call.Run() == kExitNormal, "a hang-up ends the call normally");
  Check(bbs.DropLine(19) == "30", "DOOR.SYS keeps 30 minutes, not " + bbs.DropLine(19));
  Check(!fs::exists(bbs.dir / tipjar::kWordsFile), "nothing is kept");
}

void EscapeTipsNothing() {
  Bbs bbs;
  Call call;
  call.caller().Receive("\r\x1b");
  Check(call.Run() == kExitNormal, "the call ends normally");
  Check(bbs.DropLine(19) == "30", "DOOR.SYS keeps 30 minutes, not " + bbs.DropLine(19));
}

void AWordThatCannotBeKeptIsTheSysopsNoteAndTheExitCode() {
  Bbs bbs;
  fs::create_directory(bbs.dir / tipjar::kWordsFile);  // a file that cannot be read
  Call call;
  call.caller().Receive("Nice board!\rn");
  Check(call.Run() == kExitFileFailure, "the call ends with the file-failure code");
  Check(call.s.exitNotes.size() == 1 && call.s.exitNotes[0].rfind("TIPJAR.TXT: ", 0) == 0,
        "the sysop is told which file");
  Check(bbs.DropLine(19) == "30", "the drop file is written back all the same");
}

}  // namespace

int main() {
  ATipComesOffTheTimeLeftInTheDropFile();
  AHangUpAtTheWordEndsTheCallWithTheTimeKept();
  EscapeTipsNothing();
  AWordThatCannotBeKeptIsTheSysopsNoteAndTheExitCode();
  if (failures == 0) std::cout << "tip jar: every check passed\n";
  return failures == 0 ? 0 : 1;
}
