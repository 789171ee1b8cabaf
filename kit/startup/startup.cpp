#include "kit/startup/startup.h"

#include "kit/screen/emulator.h"
#include "kit/platform/files.h"
#include "kit/startup/capitals.h"
#include "kit/startup/drop_file.h"
#include "kit/startup/drop_file_formats.h"
#include "kit/startup/numbers.h"
#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"

namespace doorkit {

namespace {

// What the command line asks for; only ConfigFileName outlives start-up's
// own use of it, through the DoorInfo fields it fills.
struct CommandLine {
  std::string ConfigFileName;
  bool LocalRequested = false;
  bool UseFossil = false;
  std::int16_t IrqNumber = 0;
  bool PortGiven = false;
  std::int16_t ComPort = 0;
  std::int16_t NodeNumber = 1;
  bool Stdio = false;
  bool Telnet = false;
  bool Utf8 = false;
  int Descriptor = -1;
};

std::string TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The number of a -I, -P, -N or -H word is read from the word's third
// character on, wherever in the word the option stands.
std::string_view OptionText(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  return word.size() > 2 ? word.substr(2) : std::string_view{};
}

void ApplyWord(CommandLine& c, const std::string& word) {
  const std::string up = Capitals(word);
  if (up == "LOCAL") c.LocalRequested = true;
  if (up == "STDIO") c.Stdio = true;
  if (up == "TELNET") c.Telnet = true;
  if (up == "UTF8") c.Utf8 = true;
  if (up.find(".CFG") != std::string::npos) c.ConfigFileName = TrimBlanks(word);
  if (up.find("-F") != std::string::npos) c.UseFossil = true;
  if (up.find("-I") != std::string::npos) c.IrqNumber = ReadInt16(OptionText(word));
  if (up.find("-P") != std::string::npos) {
    c.PortGiven = true;
    c.ComPort = ReadInt16(OptionText(word));
  }
  if (up.find("-N") != std::string::npos) c.NodeNumber = ReadInt16(OptionText(word));
  // A descriptor is taken only where a number follows: "-h" inside a path
  // must not hand the call to standard input.
  if (up.find("-H") != std::string::npos) {
    if (auto n = LeadingNumber(OptionText(word)); n && *n >= 0 && *n < 65536)
      c.Descriptor = static_cast<int>(RoundHalfEven(*n));
  }
}

// Line 4's number ends at a blank, a comma or the line's end.
std::int16_t DropTypeNumber(std::string_view line) {
  std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  line.remove_prefix(first);
  line = line.substr(0, line.find_first_of(" ,"));
  return ReadInt16(line);
}

void ReadConfigFile(Session& s, const std::string& name, const std::string& path) {
  auto content = ReadWholeFile(path);
  if (!content) StartupFailure(s, {name + " not found..."});
  // Lines end at CR LF, a lone CR or a lone LF, as in the drop files:
  // sysops edit this file with Linux editors too.
  TextList lines = SplitLines(*content).lines;
  lines.resize(std::max<std::size_t>(lines.size(), 4));
  s.info.BbsName = lines[0];
  s.info.SysopName = lines[1];
  s.info.DropFileDir = lines[2];
  s.info.DropFileType = DropTypeNumber(lines[3]);
}

void StampTimers(Session& s) {
  s.info.IdleSince = WholeSecondsOfDay(s);
  s.info.MinuteMark = WholeSecondsOfDay(s);
}

void PrepareLocalScreen(Session& s) {
  InitLocalScreen(s);
  SetWindow(s, 1, 1, 80, 23);
}

void LocalRun(Session& s) {
  DoorInfo& d = s.info;
  d.SecurityLevel = 100;
  d.TimeLeft = 999;
  d.UserName = d.SysopName;
  d.BaudText = "LOCAL";
  d.ComPort = 0;
  d.GraphicsMode = Graphics::Ansi;
  d.CallerCity = "N/A";
  PrepareLocalScreen(s);
  ShowLocalCursor(s, false);
  StampTimers(s);
  ClearScreen(s);
  d.DropFileType = 0;
}

bool WantsConnection(const Session& s) {
  return s.info.ComPort != 0 || s.link.stdio || s.link.descriptor >= 0;
}

// The connection is opened before the first clear, so that the caller gets
// the clear code of its mode and the colour cache, the local cursor and the
// caller's screen agree from the first byte.
void OpenConnection(Session& s) {
  if (!WantsConnection(s)) return;
  ConnectionRequest request = s.link;
  request.port = s.info.ComPort;
  request.handshake = 3;
  std::string error;
  s.port = s.pc.connections.Open(request, error);
  if (!s.port) StartupFailure(s, {error.empty() ? "The caller's connection could not be opened" : error});
}

void RemoteRun(Session& s) {
  ReadDropFile(s);
  PrepareLocalScreen(s);
  StampTimers(s);
  OpenConnection(s);
  ClearScreen(s);
  ShowLocalCursor(s, false);
}

}  // namespace

bool FileExists(const std::string& path) { return CanOpenForReading(path); }

TextList SplitWords(std::string_view text) {
  std::string trimmed = TrimBlanks(text);
  TextList words(1);
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] != ' ') {
      words.back() += trimmed[i];
    } else if (i + 1 < trimmed.size() && trimmed[i + 1] != ' ') {
      words.emplace_back();
    }
  }
  return words;
}

ConnectionRequest RequestedLink(const std::vector<std::string>& words) {
  CommandLine c;
  for (const auto& word : words) ApplyWord(c, word);
  ConnectionRequest link;
  if (c.LocalRequested) return link;
  link.stdio = c.Stdio;
  link.descriptor = c.Descriptor;
  link.telnet = c.Telnet;
  return link;
}

void DoorStartup(Session& s, const std::vector<std::string>& words) {
  s.info.MacroNames.clear();
  s.info.MacroTexts.clear();
  CommandLine c;
  for (const auto& word : words) ApplyWord(c, word);

  if (c.ConfigFileName.empty()) StartupFailure(s, {"No config file specified..."});
  const std::string configPath = ResolveDosPath(c.ConfigFileName);
  if (!FileExists(configPath)) StartupFailure(s, {c.ConfigFileName + " not found..."});
  ReadConfigFile(s, c.ConfigFileName, configPath);

  s.info.NodeNumber = c.NodeNumber;
  s.link.irq = c.IrqNumber;
  s.link.fossil = c.UseFossil;
  if (c.LocalRequested) return LocalRun(s);

  s.info.ComPort = c.PortGiven ? c.ComPort : 0;
  s.link.stdio = c.Stdio;
  s.link.descriptor = c.Descriptor;
  s.link.telnet = c.Telnet;
  s.CallerUtf8 = c.Utf8;
  RemoteRun(s);
}

}  // namespace doorkit
