// Drives the sysop's console for the end-to-end tests: shows a screen of
// colours, box-drawing glyphs, control-byte glyphs and a status line, then
// the code of each PC key read from the terminal, until F7. F8 runs the
// sysop's shell as the door does.
//   console_probe [--pid-file PATH] [--cpu-file PATH]
// --cpu-file: at the end, the probe's user and system CPU time in
// microseconds ("user 1234 system 567").
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "kit/platform/linux_devices.h"
#include "kit/platform/signals.h"

namespace {

using namespace doorkit;

constexpr std::uint8_t kFrame = 0x1B;   // light cyan on blue
constexpr std::uint8_t kStatus = 0x70;  // black on light grey
constexpr int kFirstKeyRow = 6, kKeyRows = 15;

void Text(PcScreen& screen, int row, int col, std::string_view text, std::uint8_t attr) {
  for (unsigned char ch : text) screen.Put(row, col++, ch, attr);
}

void Paint(PcScreen& screen) {
  std::string top(78, '\xcd'), middle(78, ' ');
  Text(screen, 1, 1, "\xc9" + top + "\xbb", kFrame);
  Text(screen, 2, 1, "\xba" + middle + "\xba", kFrame);
  Text(screen, 3, 1, "\xc8" + top + "\xbc", kFrame);
  Text(screen, 2, 3, "WS41 console probe", 0x1E);
  // A caller's control bytes in cells: ESC, BEL, CR, shown as glyphs.
  Text(screen, 2, 30, "\x1b\x07\x0d", 0x1C);
  Text(screen, 2, 40, "\xb0\xb1\xb2\xdb", 0x8A);  // shades, blinking light green
  screen.SetTextColor(kStatus);
  std::string row24 = "Probe Caller";
  row24.resize(80, ' ');
  std::string row25(30, ' ');
  row25 += " [F7-Exit]   [F8-Dos]   [F9-Hangup]   [F10-Chat]";
  row25.resize(80, '\xfe');  // up to the bottom-right cell
  screen.PrintDirect(24, 1, row24);
  screen.PrintDirect(25, 1, row25);
  screen.PlaceCursor(22, 1);
}

std::string Codes(const std::string& key) {
  std::string text = "key";
  for (unsigned char b : key) text += " " + std::to_string(b);
  return text;
}

void ShowLine(PcScreen& screen, int row, const std::string& text) {
  std::string line = text;
  line.resize(76, ' ');
  Text(screen, row, 3, line, 0x07);
}

void WriteCpuTime(const std::string& path) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto micros = [](const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
  std::ofstream(path) << "user " << micros(usage.ru_utime) << " system " << micros(usage.ru_stime)
                      << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string pidFile, cpuFile;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--pid-file") pidFile = argv[i + 1];
    if (option == "--cpu-file") cpuFile = argv[i + 1];
  }
  InstallSignalHandlers();
  PcScreen screen;
  Paint(screen);
  LinuxDevices devices(screen, false);
  if (!devices.console) {
    std::fprintf(stderr, "console_probe: %s\n", devices.noTerminal.c_str());
    return 2;
  }
  if (!pidFile.empty()) std::ofstream(pidFile) << getpid() << "\n";

  int shown = 0;
  for (;;) {
    devices.timeSlice.Release();
    const std::string key = devices.keyboard->ReadKey();
    if (key.empty()) continue;
    ShowLine(screen, kFirstKeyRow + shown++ % kKeyRows, Codes(key));
    if (key == std::string("\0A", 2)) break;
    std::string error;
    if (key == std::string("\0B", 2) && !devices.shell.Run(error))
      ShowLine(screen, kFirstKeyRow + shown++ % kKeyRows, error);
  }
  if (!cpuFile.empty()) WriteCpuTime(cpuFile);
  devices.CloseTerminal(screen);
  return 0;
}
