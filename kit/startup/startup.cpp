#include "kit/startup/startup.h"

#include <algorithm>

#include "kit/platform/directory.h"
#include "kit/platform/files.h"
#include "kit/screen/emulator.h"
#include "kit/startup/capitals.h"
#include "kit/startup/drop_file.h"
#include "kit/startup/drop_file_formats.h"
#include "kit/startup/numbers.h"
#include "kit/terminal/call_log.h"
#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"

namespace doorkit {

namespace {

constexpr std::string_view kConnect = "CONNECT=", kDropPath = "-D",
                           kDropType = "DROP=", kTrace = "TRACE=";

// The number of a -I, -P, -N or -H word is read from the word's third
// character on, wherever in the word the option stands.
std::string_view OptionText(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  return word.size() > 2 ? word.substr(2) : std::string_view{};
}

void ApplyWord(CommandLine& c, const std::string& word) {
  const std::string up = Capitals(word);
  // A path or a host name is taken whole: a -N or -h inside it is no option.
  if (up.starts_with(kDropPath)) {
    c.DropPath = TrimBlanks(std::string_view(word).substr(kDropPath.size()));
    return;
  }
  if (up.starts_with(kConnect)) {
    c.ConnectWord = TrimBlanks(word);
    return;
  }
  if (up.starts_with(kTrace)) return;  // the program's own (TracePath), a path taken whole
  if (up.starts_with(kDropType)) {
    c.DropWord = TrimBlanks(word);
    return;
  }
  if (up == "SYSLOG") c.Log = LogTarget::Syslog;
  if (up == "NOLOG") c.Log = LogTarget::Off;
  if (up == "DORINFO2=ANSI") c.DorinfoTwoIsAnsi = true;
  if (up == "LOCAL") c.LocalRequested = true;
  if (up == "STDIO") c.Stdio = true;
  if (up == "TELNET") c.Telnet = true;
  if (up == "UTF8") c.Utf8 = true;
  if (up == "CP437") c.Cp437 = true;
  if (up.find(".CFG") != std::string::npos) c.ConfigFileName = TrimBlanks(word);
  if (up.find("-F") != std::string::npos) c.UseFossil = true;
  if (up.find("-I") != std::string::npos) c.IrqNumber = ReadInt16(OptionText(word));
  if (up.find("-P") != std::string::npos) {
    c.PortGiven = true;
    c.ComPort = ReadInt16(OptionText(word));
  }
  if (up.find("-N") != std::string::npos) {
    c.NodeNumber = ReadInt16(OptionText(word));
    // Only a word that is a -N word is held to the node numbers' range: a
    // "-n" inside a path (a config file in .../ws41-node1/) sets the node as
    // it always has, and the drop file may give it.
    c.NodeWord = up.starts_with("-N") ? TrimBlanks(word) : std::string();
    c.NodeValue = c.NodeWord.empty() ? 1 : ReadNumber(OptionText(word));
  }
  // A descriptor is taken only where a number follows: "-h" inside a path
  // must not hand the call to standard input.
  if (up.find("-H") != std::string::npos) {
    if (auto n = LeadingNumber(OptionText(word)); n && *n >= 0 && *n < 65536) {
      c.Descriptor = static_cast<int>(RoundHalfEven(*n));
      c.DescriptorWord.clear();
    } else if (n) {
      c.DescriptorWord = TrimBlanks(word);
    }
  }
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// CONNECT=<port> or CONNECT=<host>:<port>, the host 127.0.0.1 unless named;
// an IPv6 address goes in brackets. False when the word names no port.
bool ReadConnectWord(std::string_view word, ConnectionRequest& link) {
  std::string_view value = word.substr(kConnect.size());
  std::string_view host, port = value;
  if (std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
    const bool bracketed = host.starts_with('[') && host.ends_with(']');
    if (!bracketed && host.find(':') != std::string_view::npos) return false;
  }
  if (!AllDigits(port) || port.size() > 5) return false;
  const int number = std::stoi(std::string(port));
  if (number < 1 || number > 65535) return false;
  link.connectPort = number;
  if (!host.empty()) link.connectHost = std::string(host);
  return true;
}

// Line 4's number ends at a blank, a comma or the line's end.
std::int16_t DropTypeNumber(std::string_view line) {
  std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  line.remove_prefix(first);
  line = line.substr(0, line.find_first_of(" ,"));
  return ReadInt16(line);
}

// Four short lines; a file of more than this is not the kit configuration.
constexpr std::size_t kConfigFileLimit = std::size_t{64} << 10;

void ReadConfigFile(Session& s, const std::string& name, const std::string& path) {
  const FileRead file = ReadRegularFile(path, kConfigFileLimit);
  if (!file.bytes)
    StartupFailure(
        s, {file.missing ? name + " not found..." : name + " cannot be read: " + file.reason});
  // Lines end at CR LF, a lone CR or a lone LF, as in the drop files:
  // sysops edit this file with Linux editors too.
  TextList lines = SplitLines(*file.bytes).lines;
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
  SetDoorWindow(s);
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

bool WantsConnection(const Session& s) { return s.info.ComPort != 0 || IsStream(s.link); }

// -D<path>: a directory when it ends in a separator or is one, else the drop
// file itself; either way in place of the config file's line 3.
void ApplyDropPath(DoorInfo& d, const std::string& path) {
  d.DropName.clear();
  d.DropDirNamed = true;
  if (path.ends_with('/') || path.ends_with('\\')) {
    d.DropFileDir = path;
  } else if (IsDirectory(ResolveDosPath(path))) {
    d.DropFileDir = path + '/';
  } else {
    const std::size_t cut = path.find_last_of("/\\") + 1;  // 0 when there is no separator
    d.DropFileDir = path.substr(0, cut);
    d.DropName = path.substr(cut);
    // The file's own name says its type, so one config serves every entry.
    if (const std::int16_t type = DropFileTypeOfName(d.DropName)) d.DropFileType = type;
  }
}

// DROP=<type or file name>: the drop file's type for a -D that names a
// directory, in place of the config file's line 4.
void ApplyDropWord(Session& s, const std::string& word) {
  const std::string value = word.substr(kDropType.size());
  std::int16_t type = DropFileTypeOfName(value);
  if (auto n = LeadingNumber(value); type == 0 && n && AllDigits(value)) type = ReadInt16(value);
  if (!IsDropFileType(type))
    StartupFailure(
        s, {word +
            ": give the drop file's name (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF, CHAIN.TXT ...) "
            "or its type, 1 to " +
            std::to_string(kLastDropFileType)});
  s.info.DropFileType = type;
}

// A call without a connection is a local one: it runs on the sysop's
// terminal, and without one it would wait for a keyboard that is not there.
void RefuseLocalCallWithoutTerminal(Session& s, const std::string& what) {
  if (s.pc.keyboard.HasTerminal()) return;
  StartupFailure(
      s, {what + ", but standard input is no terminal to run it on: for a remote caller give "
                 "STDIO, -H<n> or CONNECT=<port>"});
}

// DOOR32.SYS names the caller's handle itself. STDIO, -H and CONNECT say
// better where the caller is; without them the handle is believed when it
// is a live socket or terminal in the door (packages differ on lines 1 and
// 2: telnet with -1 for a door on standard input, local with a live socket).
void TakeDoor32Link(Session& s) {
  if (s.info.DropFileType != static_cast<std::int16_t>(DropFormat::Door32) || IsStream(s.link))
    return;
  const Door32Link door32 = Door32LinkOf(s.info);
  const HandleKind kind =
      door32.handle >= 0 ? s.pc.connections.Probe(door32.handle) : HandleKind::Closed;
  if (kind == HandleKind::Socket || kind == HandleKind::Terminal) {
    s.link.descriptor = door32.handle;
    // The BBS negotiated the line already (or decoded it): the door decodes
    // what comes and doubles 255, but offers nothing of its own unless TELNET.
    if (door32.commType == 2 && kind == HandleKind::Socket) {
      s.link.telnetOffers = s.link.telnet;
      s.link.telnet = true;
    }
    return;
  }
  // A local call has no caller's line; -P names a serial line itself.
  if (door32.commType == 0 || s.info.ComPort != 0) return;
  StartupFailure(
      s, {"DOOR32.SYS handle " + (door32.handleText.empty() ? "(none)" : door32.handleText) +
          " is not an open socket or terminal: give STDIO, -H<n> or CONNECT=<port>"});
}

// The connection is opened before the first clear, so that the caller gets
// the clear code of its mode and the colour cache, the local cursor and the
// caller's screen agree from the first byte.
void OpenConnection(Session& s) {
  if (!WantsConnection(s)) return;
  ConnectionRequest request = s.link;
  request.port = s.info.ComPort;
  request.trace = s.trace;
  request.handshake = 3;
  std::string error;
  s.port = s.pc.connections.Open(request, error);
  if (!error.empty() && !IsStream(s.link))
    error += " (COM" + std::to_string(s.info.ComPort) +
             "; a caller on standard input or a socket needs STDIO, -H<n> or CONNECT=<port>)";
  if (!s.port)
    StartupFailure(s, {error.empty() ? "The caller's connection could not be opened" : error});
}

std::string GraphicsName(Graphics mode) {
  switch (mode) {
    case Graphics::Plain: return "plain text";
    case Graphics::Ansi: return "ANSI";
    case Graphics::Avatar: return "AVATAR";
  }
  return "graphics " + std::to_string(static_cast<int>(mode));
}

void LogStart(Session& s) {
  const DoorInfo& d = s.info;
  const std::string drop = d.DropFileType == 0 ? "local run" : DropFilePath(s);
  LogEvent(s, "start: " + drop + ", " + GraphicsName(d.GraphicsMode) + ", " +
                  (s.callerUtf8 ? "UTF-8" : "CP437") + ", " + std::to_string(d.TimeLeft) +
                  " minutes");
}

void RemoteRun(Session& s) {
  ReadDropFile(s);
  TakeDoor32Link(s);
  if (!WantsConnection(s))
    RefuseLocalCallWithoutTerminal(s, DropFilePath(s) + " names a local call (COM0)");
  PrepareLocalScreen(s);
  StampTimers(s);
  OpenConnection(s);
  ClearScreen(s);
  ShowLocalCursor(s, false);
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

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

std::string TracePath(const std::vector<std::string>& words) {
  std::string path;
  for (const auto& word : words)
    if (Capitals(word).starts_with(kTrace))
      path = TrimBlanks(std::string_view(word).substr(kTrace.size()));
  return path;
}

CommandLine ReadCommandLine(const std::vector<std::string>& words) {
  CommandLine c;
  c.Words = words;
  for (const auto& word : words) ApplyWord(c, word);
  return c;
}

ConnectionRequest RequestedLink(const CommandLine& c) {
  ConnectionRequest link;
  if (c.LocalRequested) return link;
  link.stdio = c.Stdio;
  link.descriptor = c.Descriptor;
  link.telnet = c.Telnet;
  if (!c.ConnectWord.empty()) ReadConnectWord(c.ConnectWord, link);
  return link;
}

void DoorStartup(Session& s, const std::vector<std::string>& words) {
  s.info.MacroNames.clear();
  s.info.MacroTexts.clear();
  // Read once: a program frame that read these words already left the
  // record in the session.
  if (s.commandLine.Words != words) s.commandLine = ReadCommandLine(words);
  const CommandLine& c = s.commandLine;

  // The log first, so that a failed start-up is in it too.
  s.info.NodeNumber = c.NodeNumber;
  OpenCallLog(s, c.Log);
  if (c.ConfigFileName.empty()) StartupFailure(s, {"No config file specified..."});
  ReadConfigFile(s, c.ConfigFileName, ResolveDosPath(c.ConfigFileName));
  if (!c.DropPath.empty()) ApplyDropPath(s.info, c.DropPath);
  if (!c.DropWord.empty() && !c.LocalRequested) ApplyDropWord(s, c.DropWord);
  s.info.DorinfoTwoIsAnsi = c.DorinfoTwoIsAnsi;

  // The node names the drop files, the console's socket and the status
  // line's field: a number none of them can hold is a wrong word.
  if (c.NodeValue < 1 || c.NodeValue > kMaxNodeNumber)
    StartupFailure(
        s, {c.NodeWord + ": the node number must be 1 to " + std::to_string(kMaxNodeNumber)},
        kExitUsage);
  s.info.NodeNumber = c.NodeNumber;
  s.link.irq = c.IrqNumber;
  s.link.fossil = c.UseFossil;
  if (c.LocalRequested) {
    RefuseLocalCallWithoutTerminal(s, "LOCAL is a run for the sysop");
    LocalRun(s);
    return LogStart(s);
  }

  s.info.ComPort = c.PortGiven ? c.ComPort : 0;
  s.link.stdio = c.Stdio;
  s.link.descriptor = c.Descriptor;
  s.link.telnet = c.Telnet;
  // Never the drop file's serial port in place of the line the BBS meant.
  if (!c.DescriptorWord.empty())
    StartupFailure(s, {c.DescriptorWord + ": no such descriptor is open"});
  if (!c.ConnectWord.empty() && !ReadConnectWord(c.ConnectWord, s.link))
    StartupFailure(s, {c.ConnectWord + ": no port to connect to; give CONNECT=<port> or "
                                       "CONNECT=<host>:<port>"});
  // A word settles the caller's character set; without one it is tested.
  s.callerUtf8 = c.Utf8;
  s.charset.forced = c.Utf8 || c.Cp437;
  RemoteRun(s);
  LogStart(s);
}

}  // namespace doorkit
