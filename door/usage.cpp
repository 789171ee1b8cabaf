#include "door/usage.h"

#include <algorithm>
#include <string_view>

namespace ws41 {

namespace {

struct UsageLine {
  std::string_view left;
  std::string_view right;
};

// One row a command-line word; the start-up reads them (kit/startup).
constexpr UsageLine kWords[] = {
    {"NAME.CFG", "the kit configuration file: any word containing .CFG (needed)"},
    {"LOCAL", "a local run for the sysop: no caller, no drop file"},
    {"STDIO", "the caller is on standard input and output"},
    {"-H<n>", "the caller is on inherited descriptor n (socket, pipe or tty)"},
    {"CONNECT=<port>", "connect to the port the BBS opened (<host>:<port>; 127.0.0.1)"},
    {"TELNET", "STDIO, -H or CONNECT speaks telnet; offers on a DOOR32.SYS one"},
    {"UTF8", "the caller's terminal speaks UTF-8 (neither word: tested)"},
    {"CP437", "the caller's terminal reads code page 437: no test"},
    {"-D<path>", "the drop-file directory, or the drop file (its type by name)"},
    {"DROP=<type>", "the drop file's type: its name (DOOR32.SYS ...) or 1 to 8"},
    {"DORINFO2=ANSI", "a DORINFO graphics value of 2 means ANSI, not AVATAR"},
    {"SYSLOG", "the call log to the system log, not ws41.log"},
    {"NOLOG", "no call log"},
    {"TRACE=<file>", "append a trace of the call (every byte, each wait) to file"},
    {"-N<n>", "node number n, 1 to 9999 (DORINFOn.DEF); 1 when not given"},
    {"-P<n>", "serial port COMn when the drop file names none"},
    {"-F, -I<n>", "FOSSIL and IRQ of DOS command lines: accepted, no effect"},
    {"--help", "this text (also -h and -?)"},
    {"--version", "the program's name and version"},
};

// One row an environment variable the door reads.
constexpr UsageLine kEnvironment[] = {
    {"WS41_COM<n>=DEVICE", "the device of COMn (else COM1-COM4 are /dev/ttyS0-3)"},
    {"WS41_DRIVE_<letter>=DIR", "the folder a drive letter stands for (else the root)"},
    {"COMSPEC, SHELL", "the shell F8 starts (else /bin/sh)"},
    {"WS41_TRACE=FILE", "as TRACE=FILE"},
    {"WS41_SYSLOG_SOCKET=PATH", "the system log's socket for SYSLOG (else /dev/log)"},
};

// One row a way a BBS starts a door: the command, then what it is for.
constexpr UsageLine kExamples[] = {
    {"ws41 WS41.CFG STDIO -N1", "telnet or SSH: the caller on standard input and output"},
    {"ws41 WS41.CFG -H9 TELNET -N1", "the BBS passes a telnet socket as descriptor 9"},
    {"ws41 WS41.CFG CONNECT=5000 -N1",
     "the BBS opened port 5000 on 127.0.0.1 (add TELNET for a raw telnet stream)"},
    {"ws41 WS41.CFG -D/srv/bbs/node1/",
     "a DOOR32.SYS in the node's own directory names the socket"},
    {"WS41_COM1=/dev/ttyUSB0 ws41 WS41.CFG -N1", "a modem on the port the drop file names COM1"},
    {"ws41 WS41.CFG LOCAL", "a local run on the sysop's terminal"},
};

template <std::size_t N>
void AddTable(std::string& text, const UsageLine (&rows)[N]) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.left.size());
  for (const auto& row : rows) {
    text += "  ";
    text += row.left;
    text.append(width + 2 - row.left.size(), ' ');
    text += row.right;
    text += '\n';
  }
}

// A command is followed by its purpose on a line of its own: commands are
// too wide to share a column.
template <std::size_t N>
void AddExamples(std::string& text, const UsageLine (&rows)[N]) {
  for (const auto& row : rows) {
    text += "  ";
    text += row.left;
    text += "\n      ";
    text += row.right;
    text += '\n';
  }
}

std::string MakeUsage() {
  std::string text =
      "Usage: ws41 NAME.CFG [WORD]...\n"
      "The auto-message door. A BBS starts it for one caller, in the directory of\n"
      "ws41.dat, twitlist.ws4 and LastMsg.WS4. Letter case does not matter in WORDs.\n"
      "\n";
  AddTable(text, kWords);
  text += "\nEnvironment:\n";
  AddTable(text, kEnvironment);
  text += "\nExamples:\n";
  AddExamples(text, kExamples);
  text +=
      "\n"
      "Exit status: 0 the call ended (also by hang-up or the sysop's keys),\n"
      "1 start-up failed, 2 an unknown option, 3 a file could not be read or written.\n"
      "See ws41(1).\n";
  return text;
}

}  // namespace

const std::string& DoorUsage() {
  static const std::string text = MakeUsage();
  return text;
}

}  // namespace ws41
