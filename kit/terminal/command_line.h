#pragma once
// The command line as one record.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal/call_log.h"

namespace doorkit {

/// What the command line asks for, read once from its words (ReadCommandLine
/// in kit/startup/startup.h); start-up fills DoorInfo and the connection
/// request from it. RunDoor keeps it in Session::commandLine.
struct CommandLine {
  std::vector<std::string> Words;   ///< as given, after the program's name
  std::string ConfigFileName;       ///< the last word holding ".CFG"
  bool LocalRequested = false;      ///< LOCAL: the sysop alone
  bool UseFossil = false;           ///< -F
  std::int16_t IrqNumber = 0;       ///< -I<n>
  bool PortGiven = false;           ///< a -P word was given
  std::int16_t ComPort = 0;         ///< -P<n>
  std::int16_t NodeNumber = 1;      ///< -N<n>, held to 16 bits
  double NodeValue = 1;             ///< as the word gave it, before it is held to 16 bits
  std::string NodeWord;             ///< the word that set it
  bool Stdio = false;               ///< STDIO: the caller on standard input and output
  bool Telnet = false;              ///< TELNET: the connection speaks telnet
  bool Utf8 = false;                ///< UTF8: the caller's terminal speaks UTF-8
  bool Cp437 = false;               ///< CP437: the caller's terminal reads code page 437, no test
  int Descriptor = -1;              ///< -H<n>: an inherited descriptor
  std::string DescriptorWord;       ///< a -H word whose number names no descriptor
  std::string ConnectWord;          ///< CONNECT=\<port\> or CONNECT=\<host\>:\<port\>, as given
  std::string DropPath;             ///< -D<path>: the drop-file directory or the file itself
  bool DorinfoTwoIsAnsi = false;    ///< DORINFO2=ANSI
  std::string DropWord;             ///< DROP=\<name or type\>: the drop file's type
  LogTarget Log = LogTarget::File;  ///< SYSLOG, NOLOG: where the call log goes
};

}  // namespace doorkit
