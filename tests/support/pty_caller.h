#pragma once
// The caller's end of a COM line for a door the test does not start itself
// (one that runs in tmux): the master side of a pty whose slave the door
// opens by the path WS41_COM1 names. What the door sends is read whenever
// the test asks for it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace doorkit::testing {

class PtyCaller {
 public:
  PtyCaller() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    slave = ptsname(master_);
    // Held open so that the line keeps its modes between the door's opens.
    hold_ = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyCaller() {
    close(hold_);
    close(master_);
  }
  PtyCaller(const PtyCaller&) = delete;
  PtyCaller& operator=(const PtyCaller&) = delete;

  void Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  // Everything the door has sent so far.
  const std::string& Received() {
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
  }

  std::string slave;

 private:
  int master_ = -1, hold_ = -1;
  std::string received_;
};

}  // namespace doorkit::testing
