// Opens the caller's connection as the door would and echoes every byte it
// reads until the carrier is lost, then closes it and exits 0; exits 1 with
// the reason on standard error when the connection cannot be opened. With
// --tell it writes everything it read to standard error at the end (the
// echo of the last keys is lost when the line is gone).
//   serial_probe [--descriptor=N] [--port=N] [--telnet] [--handshake=N] [--tell]
// Without --descriptor or --port the connection is standard input and output.
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/platform/linux_serial.h"
#include "kit/platform/signals.h"

namespace {

doorkit::ConnectionRequest Request(int argc, char** argv) {
  doorkit::ConnectionRequest request;
  request.stdio = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view name) { return std::atoi(arg.substr(name.size()).data()); };
    if (arg.starts_with("--descriptor=")) request.descriptor = value("--descriptor=");
    if (arg.starts_with("--port=")) {
      request.port = static_cast<std::int16_t>(value("--port="));
      request.stdio = false;
    }
    if (arg.starts_with("--handshake=")) request.handshake = value("--handshake=");
    if (arg == "--telnet") request.telnet = true;
  }
  return request;
}

std::string Echo(doorkit::SerialPort& port) {
  std::string all;
  port.CarrierWatch(true);
  while (!port.CarrierLost()) {
    std::string got;
    while (port.BytesWaiting()) got += static_cast<char>(port.ReadByte());
    all += got;
    if (!got.empty()) port.SendString(got);
    port.Flush();  // as the door's wait does
    const doorkit::SerialPort::OutputWait out = port.OutputReady();
    pollfd fds[3] = {{port.WaitDescriptor(), POLLIN, 0},
                     {doorkit::StopDescriptor(), POLLIN, 0},
                     {out.fd, static_cast<short>(out.write ? POLLOUT : POLLIN), 0}};
    poll(fds, 3, 1000);
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  doorkit::InstallSignalHandlers();
  doorkit::LinuxConnections connections;
  std::string error;
  auto port = connections.Open(Request(argc, argv), error);
  if (!port) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string all = Echo(*port);
  port->Close();
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--tell") std::fwrite(all.data(), 1, all.size(), stderr);
  return 0;
}
