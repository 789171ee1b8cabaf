#pragma once
// The command line as one record.
#include <cstdint>
#include <string>
#include <vector>

namespace doorkit {

// What the command line asks for, read once from its words (ReadCommandLine
// in kit/startup/startup.h); start-up fills DoorInfo and the connection
// request from it.
struct CommandLine {
  std::vector<std::string> Words;  // as given, after the program's name
  std::string ConfigFileName;
  bool LocalRequested = false;
  bool UseFossil = false;
  std::int16_t IrqNumber = 0;
  bool PortGiven = false;
  std::int16_t ComPort = 0;
  std::int16_t NodeNumber = 1;
  double NodeValue = 1;  // as the word gave it, before it is held to 16 bits
  std::string NodeWord;  // the word that set it
  bool Stdio = false;
  bool Telnet = false;
  bool Utf8 = false;
  int Descriptor = -1;
  std::string DescriptorWord;  // a -H word whose number names no descriptor
  std::string ConnectWord;  // CONNECT=<port> or CONNECT=<host>:<port>, as given
  std::string DropPath;     // -D<path>: the drop-file directory or the file itself
  bool DorinfoTwoIsAnsi = false;
};

}  // namespace doorkit
