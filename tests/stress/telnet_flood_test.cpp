// A telnet caller who asks the door to turn its echo off and on again and
// again, as fast as the line goes, and never reads an answer. Each request
// changes the option, so each is owed an answer; the answers must not pile up
// in the door: past a fixed bound the caller counts as gone and the door ends
// the ordinary way.
#include <gtest/gtest.h>

#include <iostream>

#include "stress/door_process.h"

namespace ws41::stress {
namespace {

TEST(TelnetFlood, ACallerWhoAsksAndNeverReadsIsGoneAndTheDoorStaysSmall) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  DoorProcess door(bbs.dir, {"WS41.CFG", "-N1", "TELNET"});
  ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
  const ino_t dropFile = Inode(bbs.dir / "DOOR.SYS");

  std::string requests;
  for (int i = 0; i < 4096; ++i) requests += "\xff\xfe\x01\xff\xfd\x01";  // DONT ECHO, DO ECHO
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  while (Seconds(start) < 10 && !door.Exited(0)) {
    // No SIGPIPE for this test program when the door has gone.
    ssize_t n = send(door.CallerFd(), requests.data(), requests.size(), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;  // the door has let go of the line
    } else {
      usleep(1000);  // the door has not read yet; this caller reads nothing
    }
  }
  const double took = Seconds(start);
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  std::cout << "door ended " << took << " s into the flood, after " << sent / 1024
            << " kB of requests; peak memory " << door.PeakKilobytes() << " kB\n";
  EXPECT_LT(took, 10) << "the caller was never counted as gone";
  EXPECT_LT(door.PeakKilobytes(), 32 * 1024);
  EXPECT_NE(Inode(bbs.dir / "DOOR.SYS"), dropFile) << "not written back";
  EXPECT_EQ(ReadFile(bbs.dir / "DOOR.SYS"), Bbs::DoorSys());  // the same 45 minutes
}

}  // namespace
}  // namespace ws41::stress
