// hello-door over the kit's fakes: a real BBS directory on disk, the
// caller's keys queued before the door starts, a clock that moves only as
// the door waits. The door ends by ProgramEnded, caught here as RunDoor
// catches it.
#include "hello_door.h"

#include <doorkit/kit/testing/fakes.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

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

// One call, in a fresh BBS directory: HELLO.CFG (BBS name, sysop, where the
// drop file is, its type: 2 is DOOR.SYS) and DOOR.SYS. The drop file must
// name a COM port: a caller on COM0 is the sysop at the local keyboard, and
// the fake connection would see nothing at all.
struct Call {
  explicit Call(const std::string& keys) {
    dir = fs::temp_directory_path() / ("hello-door-test-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "HELLO.CFG", std::ios::binary) << "Night Owl BBS\r\nJane Sysop\r\n"
                                                       << dir.string() << "/\r\n2\r\n";
    std::ofstream door(dir / "DOOR.SYS", std::ios::binary);
    for (const char* line : {"COM1:", "2400", "8",          "1",           "2400", "Y",   "Y",
                             "Y",     "Y",    "Joe Caller", "Springfield", "555",  "555", "secret",
                             "40",    "3",    "01/01/99",   "1800",        "30",   "GR"})
      door << line << "\r\n";
    door.close();
    fs::current_path(dir);
    fake.connections.Next().Receive(keys);
    // Time moves as the door waits; a door that never ends fails the test.
    fake.timeSlice.onRelease = [this] {
      fake.clock.Advance(0.05);
      if (fake.timeSlice.releases > 100000) throw std::runtime_error("the door never ended");
    };
    try {
      hello::HelloDoor(s, {"HELLO.CFG"});
    } catch (const ProgramEnded& end) {
      code = end.code;
    }
  }
  ~Call() {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
  }
  const std::string& Sent() { return fake.connections.Next().Sent(); }

  fs::path dir;
  FakePlatform fake;
  Session s{fake.pc};
  int code = -1;
};

}  // namespace

int main() {
  {
    Call call("The Night Owl\r");
    Check(call.code == kExitNormal, "the call ends normally");
    Check(call.Sent().find("Hello, ") != std::string::npos &&
              call.Sent().find("Joe Caller") != std::string::npos,
          "the caller is greeted by name");
    Check(call.Sent().find("What is your favourite BBS? ") != std::string::npos, "the question");
    Check(Slurp(call.dir / hello::kAnswerFile) == "Joe Caller: The Night Owl\r\n",
          "the answer is kept");
    Check(Slurp(call.dir / "DOOR.SYS").find("\r\n30\r\nGR\r\n") != std::string::npos,
          "the drop file goes back with the time left");
  }
  {
    Call call("\r");
    Check(call.code == kExitNormal, "Enter alone ends the call normally");
    Check(!fs::exists(call.dir / hello::kAnswerFile), "no answer, no file");
  }
  if (failures == 0) std::cout << "hello door: every check passed\n";
  return failures == 0 ? 0 : 1;
}
