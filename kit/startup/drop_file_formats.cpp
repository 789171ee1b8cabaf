#include "kit/startup/drop_file_formats.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "kit/startup/capitals.h"
#include "kit/startup/numbers.h"
#include "kit/startup/startup.h"

namespace doorkit {

namespace {

// ---- Line formats -------------------------------------------------------

enum class Field {
  UserName,
  CallerCity,
  BaudText,
  ComPort,
  GraphicsMode,
  TimeLeft,
  SecurityLevel,
  NodeNumber
};

// How a field is taken from its line.
enum class Take {
  Whole,            // the line as it stands
  Number,           // the number at its start
  UpToBlank,        // up to, not including, its first blank (all of it without one)
  WithNext,         // the line, one blank, the next line: first and last name
  LastChar,         // the number of its last character
  FourthChar,       // the number of its 4th character: "COM2:" gives 2
  Equals,           // 1 when the line is exactly word, else 0
  Seconds,          // a number of seconds, in whole minutes toward zero
  CallinfoPort,     // 0 for a local caller, else the port line (see below)
  NameOrAlias,      // the line, or the next one when it is empty or blank
  DorinfoGraphics,  // the number, 2 being ANSI when the sysop says so
  Door32Emulation,  // 0 plain, 1 ANSI, 2 AVATAR; RIP (3) and the most (4) are ANSI
};

struct LineField {
  Field field;
  int line;
  Take take;
  const char* word = nullptr;
};

constexpr LineField kDorinfoRead[] = {
    {Field::UserName, 7, Take::WithNext},
    {Field::CallerCity, 9, Take::Whole},
    {Field::BaudText, 5, Take::UpToBlank},
    {Field::ComPort, 4, Take::LastChar},
    {Field::GraphicsMode, 10, Take::DorinfoGraphics},
    {Field::SecurityLevel, 11, Take::Number},
    {Field::TimeLeft, 12, Take::Number},
};
constexpr LineField kDoorSysRead[] = {
    {Field::ComPort, 1, Take::FourthChar}, {Field::NodeNumber, 4, Take::Number},
    {Field::BaudText, 5, Take::Whole},     {Field::UserName, 10, Take::Whole},
    {Field::CallerCity, 11, Take::Whole},  {Field::SecurityLevel, 15, Take::Number},
    {Field::TimeLeft, 19, Take::Number},   {Field::GraphicsMode, 20, Take::Equals, "GR"},
};
constexpr LineField kCallinfoRead[] = {
    {Field::UserName, 1, Take::Whole},        {Field::BaudText, 2, Take::Whole},
    {Field::CallerCity, 3, Take::Whole},      {Field::SecurityLevel, 4, Take::Number},
    {Field::TimeLeft, 5, Take::Number},       {Field::GraphicsMode, 6, Take::Equals, "COLOR"},
    {Field::ComPort, 28, Take::CallinfoPort},
};
constexpr LineField kChainRead[] = {
    {Field::UserName, 3, Take::Whole},       {Field::SecurityLevel, 11, Take::Number},
    {Field::GraphicsMode, 14, Take::Number}, {Field::TimeLeft, 16, Take::Seconds},
    {Field::BaudText, 20, Take::Whole},      {Field::ComPort, 21, Take::Number},
};
constexpr LineField kSfdoorsRead[] = {
    {Field::UserName, 2, Take::Whole},
    {Field::BaudText, 5, Take::Whole},
    {Field::ComPort, 6, Take::Number},
    {Field::TimeLeft, 7, Take::Number},
    {Field::GraphicsMode, 10, Take::Equals, "TRUE"},
    {Field::SecurityLevel, 11, Take::Number},
    {Field::NodeNumber, 24, Take::Number},
    {Field::CallerCity, 32, Take::Whole},
};
// Lines 1 and 2, the comm type and handle, are read by Door32LinkOf.
constexpr LineField kDoor32Read[] = {
    {Field::BaudText, 3, Take::Whole},
    {Field::UserName, 6, Take::NameOrAlias},
    {Field::SecurityLevel, 8, Take::Number},
    {Field::TimeLeft, 9, Take::Number},
    {Field::GraphicsMode, 10, Take::Door32Emulation},
    {Field::NodeNumber, 11, Take::Number},
};

// What the write-back puts into a line.
enum class Put {
  SecurityLevel,
  TimeLeft,
  GraphicsMode,
  GrNg,
  ColorMono,
  Seconds,
  TrueFalse,
  UserName,
  BaudText,
  ComPort,
  CallerCity,
  DorinfoGraphics,
  Door32Emulation
};

struct LinePut {
  int line;
  Put put;
};

constexpr LinePut kDorinfoBack[] = {
    {10, Put::DorinfoGraphics}, {11, Put::SecurityLevel}, {12, Put::TimeLeft}};
constexpr LinePut kDoorSysBack[] = {{15, Put::SecurityLevel}, {19, Put::TimeLeft}, {20, Put::GrNg}};
constexpr LinePut kCallinfoBack[] = {
    {4, Put::SecurityLevel}, {5, Put::TimeLeft}, {6, Put::ColorMono}};
constexpr LinePut kChainBack[] = {
    {11, Put::SecurityLevel}, {14, Put::GraphicsMode}, {16, Put::Seconds}};
constexpr LinePut kSfdoorsBack[] = {
    {2, Put::UserName},   {5, Put::BaudText},       {6, Put::ComPort},    {7, Put::TimeLeft},
    {10, Put::TrueFalse}, {11, Put::SecurityLevel}, {32, Put::CallerCity}};
constexpr LinePut kDoor32Back[] = {
    {8, Put::SecurityLevel}, {9, Put::TimeLeft}, {10, Put::Door32Emulation}};

struct LineFormat {
  std::span<const LineField> read;
  std::span<const LinePut> back;
};

constexpr LineFormat kDorinfo{kDorinfoRead, kDorinfoBack};
constexpr LineFormat kDoorSys{kDoorSysRead, kDoorSysBack};
constexpr LineFormat kCallinfo{kCallinfoRead, kCallinfoBack};
constexpr LineFormat kChain{kChainRead, kChainBack};
constexpr LineFormat kSfdoors{kSfdoorsRead, kSfdoorsBack};
constexpr LineFormat kDoor32{kDoor32Read, kDoor32Back};

std::int16_t To16(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(
      value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// A line beyond the end of the file reads as empty text: some BBS packages
// stop their drop files early.
std::string_view Line(const TextList& lines, int n) {
  return n >= 1 && static_cast<std::size_t>(n) <= lines.size() ? std::string_view(lines[n - 1])
                                                               : std::string_view();
}

// CALLINFO.BBS names its port "COM2" or just "2" on the line after the one
// that says whether the caller is local.
std::int32_t CallinfoPort(const TextList& lines, int localLine) {
  if (Line(lines, localLine) == "LOCAL") return 0;
  std::string_view port = Line(lines, localLine + 1);
  if (port.size() <= 1) return ReadInt32(port);
  return ReadInt32(port.size() >= 4 ? port.substr(3, 1) : std::string_view());
}

// The mode a graphics line reads as. A value outside a format's own reads
// as what the door can show of it, and is kept on write-back while the mode
// stays (see Emulation).
std::int32_t ModeOf(const DoorInfo& info, Take take, std::string_view line) {
  const std::int32_t value = ReadInt32(line);
  if (take == Take::DorinfoGraphics) return value == 2 && info.DorinfoTwoIsAnsi ? 1 : value;
  switch (value) {
    case 0:
    case 1:
    case 2: return value;
    case 3:
    case 4: return 1;
    default: return 0;
  }
}

// A first and a last name, one blank between; a part that is empty (or all
// blanks) is left out, so an empty last name leaves no blank behind.
std::string JoinName(std::string_view first, std::string_view last) {
  const auto blank = [](std::string_view part) {
    return part.find_first_not_of(' ') == std::string_view::npos;
  };
  if (blank(last)) return std::string(blank(first) ? std::string_view() : first);
  if (blank(first)) return std::string(last);
  return std::string(first) + ' ' + std::string(last);
}

std::string TextOf(const TextList& lines, const LineField& f) {
  std::string_view line = Line(lines, f.line);
  switch (f.take) {
    case Take::UpToBlank: return std::string(line.substr(0, line.find(' ')));
    case Take::WithNext: return JoinName(line, Line(lines, f.line + 1));
    // Packages leave the real name empty where the caller gave only a handle.
    case Take::NameOrAlias:
      return std::string(
          line.find_first_not_of(' ') == std::string_view::npos ? Line(lines, f.line + 1) : line);
    default: return std::string(line);
  }
}

std::int32_t NumberOf(const DoorInfo& info, const TextList& lines, const LineField& f) {
  std::string_view line = Line(lines, f.line);
  switch (f.take) {
    case Take::DorinfoGraphics:
    case Take::Door32Emulation: return ModeOf(info, f.take, line);
    case Take::LastChar: return ReadInt32(line.empty() ? line : line.substr(line.size() - 1));
    case Take::FourthChar:
      return ReadInt32(line.size() >= 4 ? line.substr(3, 1) : std::string_view());
    case Take::Equals: return line == f.word ? 1 : 0;
    case Take::Seconds: return ReadInt32(line) / 60;
    case Take::CallinfoPort: return CallinfoPort(lines, f.line);
    default: return ReadInt32(line);
  }
}

void Apply(DoorInfo& info, const TextList& lines, const LineField& f) {
  switch (f.field) {
    case Field::UserName: info.UserName = TextOf(lines, f); return;
    case Field::CallerCity: info.CallerCity = TextOf(lines, f); return;
    case Field::BaudText: info.BaudText = TextOf(lines, f); return;
    case Field::ComPort: info.ComPort = To16(NumberOf(info, lines, f)); return;
    case Field::GraphicsMode:
      info.GraphicsMode = static_cast<Graphics>(To16(NumberOf(info, lines, f)));
      return;
    case Field::TimeLeft: info.TimeLeft = To16(NumberOf(info, lines, f)); return;
    case Field::SecurityLevel: info.SecurityLevel = NumberOf(info, lines, f); return;
    case Field::NodeNumber: info.NodeNumber = To16(NumberOf(info, lines, f)); return;
  }
}

// A graphics line keeps the value the BBS wrote while it still reads as the
// caller's mode (DORINFO's 2 for ANSI, DOOR32.SYS's RIP); else it gets the
// mode's number.
std::string Emulation(const DoorInfo& info, Take take, const std::string& line) {
  const std::int32_t mode = static_cast<std::int32_t>(info.GraphicsMode);
  if (ModeOf(info, take, line) == mode && ReadInt32(line) != mode) return line;
  return std::to_string(mode);
}

std::string Value(const DoorInfo& info, Put put, const std::string& line) {
  switch (put) {
    case Put::DorinfoGraphics: return Emulation(info, Take::DorinfoGraphics, line);
    case Put::Door32Emulation: return Emulation(info, Take::Door32Emulation, line);
    case Put::SecurityLevel: return std::to_string(info.SecurityLevel);
    case Put::TimeLeft: return std::to_string(info.TimeLeft);
    case Put::GraphicsMode: return std::to_string(static_cast<int>(info.GraphicsMode));
    case Put::GrNg: return info.GraphicsMode == Graphics::Plain ? "NG" : "GR";
    case Put::ColorMono: return info.GraphicsMode == Graphics::Plain ? "MONO" : "COLOR";
    case Put::Seconds: return std::to_string(std::int32_t{60} * info.TimeLeft);
    case Put::TrueFalse: return info.GraphicsMode == Graphics::Ansi ? "TRUE" : "FALSE";
    case Put::UserName: return info.UserName;
    case Put::BaudText: return info.BaudText;
    case Put::ComPort: return std::to_string(info.ComPort);
    case Put::CallerCity: return info.CallerCity;
  }
  return {};
}

// The line end most of the file's lines have (the first of equals on a tie);
// CR LF, the format's own, for a file that has none. Only a line the file
// did not carry an end for at all gets it: a last line read without an end
// is written back without one.
std::string UsualEnd(const TextList& ends) {
  std::string best = "\r\n";
  std::size_t bestCount = 0;
  for (const auto& end : ends) {
    if (end.empty()) continue;
    auto count = static_cast<std::size_t>(std::count(ends.begin(), ends.end(), end));
    if (count > bestCount) best = end, bestCount = count;
  }
  return best;
}

std::string JoinLines(const TextList& lines, const TextList& ends) {
  const std::string usual = UsualEnd(ends);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    out += i < ends.size() ? ends[i] : usual;
  }
  return out;
}

void ParseLines(DoorInfo& info, const LineFormat& format, std::string_view bytes) {
  TextLines text = SplitLines(bytes);
  info.DropLines = std::move(text.lines);
  info.DropLineEnds = std::move(text.ends);
  info.CallerCity = "N/A";
  for (const auto& f : format.read) Apply(info, info.DropLines, f);
}

// A line the file does not have is not added.
std::string BuildLines(DoorInfo& info, const LineFormat& format, bool keepPortLine) {
  for (const auto& p : format.back) {
    if (keepPortLine && p.put == Put::ComPort) continue;
    if (static_cast<std::size_t>(p.line) <= info.DropLines.size())
      info.DropLines[p.line - 1] = Value(info, p.put, info.DropLines[p.line - 1]);
  }
  return JoinLines(info.DropLines, info.DropLineEnds);
}

// ---- GTUSER.BBS: one line of blank-separated words ----------------------

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Capital(x) == Capital(y);
         });
}

void ParseGtuser(DoorInfo& info, std::string_view bytes) {
  std::size_t end = bytes.find_first_of("\r\n");
  // An empty file has no line: it is left empty on write-back.
  info.DropLines = bytes.empty() ? TextList{} : SplitWords(bytes.substr(0, end));
  info.DropLineEnds = {
      std::string(end == std::string_view::npos ? std::string_view() : bytes.substr(end))};
  const TextList& w = info.DropLines;
  std::string_view kind = Line(w, 6);
  std::string_view speed = Line(w, 5);
  info.UserName = JoinName(Line(w, 2), Line(w, 3));
  info.BaudText =
      EqualsIgnoringCase(kind, "LOCAL") ? "LOCAL" : std::string(speed.substr(0, speed.find(',')));
  info.GraphicsMode = kind == "ANSI" ? Graphics::Ansi : Graphics::Plain;
  info.TimeLeft = ReadInt16(Line(w, 8));
  info.SecurityLevel = 0;
  info.CallerCity = "N/A";
}

// Words are written back one blank apart, with a blank after the last.
std::string BuildGtuser(DoorInfo& info) {
  TextList& w = info.DropLines;
  if (w.size() >= 6) w[5] = info.GraphicsMode == Graphics::Ansi ? "ANSI" : "ASCII";
  if (w.size() >= 8) w[7] = std::to_string(info.TimeLeft);
  const std::string rest = info.DropLineEnds.empty() ? std::string() : info.DropLineEnds[0];
  if (w.empty()) return rest;
  std::string out;
  for (const auto& word : w) out += word + ' ';
  return out + rest;
}

// ---- PCBOARD.SYS: a 128-byte record --------------------------------------

enum class Kind { Text, Integer, Byte };

struct PcbField {
  int offset;
  int width;
  Kind kind;
};

// Entries 1-32 of DropLines, in record order.
constexpr std::array<PcbField, 32> kPcbFields{{
    {0, 2, Kind::Text},     {2, 2, Kind::Text},      {4, 2, Kind::Text},     {6, 2, Kind::Text},
    {8, 1, Kind::Text},     {9, 2, Kind::Text},      {11, 1, Kind::Text},    {12, 1, Kind::Text},
    {13, 5, Kind::Text},    {18, 5, Kind::Text},     {23, 2, Kind::Integer}, {25, 15, Kind::Text},
    {40, 12, Kind::Text},   {52, 2, Kind::Integer},  {54, 2, Kind::Integer}, {56, 5, Kind::Text},
    {61, 2, Kind::Integer}, {63, 2, Kind::Integer},  {65, 1, Kind::Text},    {66, 5, Kind::Text},
    {71, 5, Kind::Text},    {76, 2, Kind::Integer},  {78, 2, Kind::Integer}, {80, 4, Kind::Text},
    {84, 25, Kind::Text},   {109, 2, Kind::Integer}, {111, 1, Kind::Byte},   {112, 5, Kind::Text},
    {117, 2, Kind::Text},   {119, 2, Kind::Text},    {121, 4, Kind::Text},   {125, 1, Kind::Text},
}};
constexpr std::size_t kPcbSize = 128;
constexpr std::size_t kTailEntry = 32;  // entry 33: the bytes after the record
constexpr int kGraphicsAt = 11, kSpeedAt = 13, kNameAt = 84, kMinutesAt = 109, kNodeAt = 111,
              kPortAt = 125;
constexpr std::size_t kMinutesEntry = 25;

using PcbBytes = std::array<std::uint8_t, kPcbSize>;

std::string Bytes(const PcbBytes& r, int offset, int width) {
  return std::string(reinterpret_cast<const char*>(r.data()) + offset,
                     static_cast<std::size_t>(width));
}

std::int16_t Int16At(const PcbBytes& r, int offset) {
  return static_cast<std::int16_t>(r[offset] | r[offset + 1] << 8);
}

void PutInt16(PcbBytes& r, int offset, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  r[offset] = static_cast<std::uint8_t>(u & 0xFF);
  r[offset + 1] = static_cast<std::uint8_t>(u >> 8);
}

std::string EntryOf(const PcbBytes& r, const PcbField& f) {
  return f.kind == Kind::Integer ? std::to_string(Int16At(r, f.offset))
                                 : Bytes(r, f.offset, f.width);
}

void PutField(PcbBytes& r, const PcbField& f, const std::string& entry) {
  if (f.kind == Kind::Integer) return PutInt16(r, f.offset, ReadInt16(entry));
  std::string bytes = entry.substr(0, static_cast<std::size_t>(f.width));
  bytes.resize(static_cast<std::size_t>(f.width), ' ');
  std::copy(bytes.begin(), bytes.end(), r.begin() + f.offset);
}

// Some BBS packages pad the record's texts with NULs where others use blanks.
std::string WithoutTrailing(std::string text, std::string_view padding) {
  text.erase(text.find_last_not_of(padding) + 1);
  return text;
}

void ParsePcboard(DoorInfo& info, std::string_view bytes) {
  PcbBytes& r = info.PcbRecord;
  // A file shorter than the record reads as if NULs filled it.
  r.fill(0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kPcbSize), r.begin());
  info.DropLines.assign(kTailEntry + 1, std::string());
  for (std::size_t i = 0; i < kPcbFields.size(); ++i) info.DropLines[i] = EntryOf(r, kPcbFields[i]);
  if (bytes.size() > kPcbSize) info.DropLines[kTailEntry] = std::string(bytes.substr(kPcbSize));
  info.DropLineEnds.clear();

  info.ComPort = ReadInt16(Bytes(r, kPortAt, 1));
  info.GraphicsMode =
      r[kGraphicsAt] == 'N' || r[kGraphicsAt] == '7' ? Graphics::Plain : Graphics::Ansi;
  info.CallerCity = "N/A";
  info.BaudText = WithoutTrailing(Bytes(r, kSpeedAt, 5), std::string_view(" \0", 2));
  info.UserName = WithoutTrailing(Bytes(r, kNameAt, 25), std::string_view("\0", 1));
  info.TimeLeft = Int16At(r, kMinutesAt);
  info.SecurityLevel = 0;
  info.NodeNumber = r[kNodeAt];
}

// The graphics byte goes back as it was read: the door never changes the
// caller's mode in PCBOARD.SYS. The last two bytes of the record are kept.
std::string BuildPcboard(DoorInfo& info) {
  info.DropLines.resize(kTailEntry + 1);
  info.DropLines[kMinutesEntry] = std::to_string(info.TimeLeft);
  PcbBytes& r = info.PcbRecord;
  for (std::size_t i = 0; i < kPcbFields.size(); ++i) {
    const PcbField& f = kPcbFields[i];
    if (f.kind == Kind::Byte) {
      const std::string& entry = info.DropLines[i];
      r[f.offset] = static_cast<std::uint8_t>(entry.empty() ? ' ' : entry[0]);
    } else {
      PutField(r, f, info.DropLines[i]);
    }
  }
  return std::string(reinterpret_cast<const char*>(r.data()), r.size()) +
         info.DropLines[kTailEntry];
}

// One row a format: its file name ("DORINFO" takes the node number and
// ".DEF"), its reader and its writer.
struct DropFileRow {
  DropFormat format;
  std::string_view name;
  void (*read)(DoorInfo& info, std::string_view bytes);
  std::string (*write)(DoorInfo& info, bool keepPortLine);
};

template <const LineFormat& format>
void ReadLines(DoorInfo& info, std::string_view bytes) {
  ParseLines(info, format, bytes);
}
template <const LineFormat& format>
std::string WriteLines(DoorInfo& info, bool keepPortLine) {
  return BuildLines(info, format, keepPortLine);
}

constexpr DropFileRow kDropFiles[] = {
    {DropFormat::Dorinfo, "DORINFO", ReadLines<kDorinfo>, WriteLines<kDorinfo>},
    {DropFormat::DoorSys, "DOOR.SYS", ReadLines<kDoorSys>, WriteLines<kDoorSys>},
    {DropFormat::Callinfo, "CALLINFO.BBS", ReadLines<kCallinfo>, WriteLines<kCallinfo>},
    {DropFormat::Chain, "CHAIN.TXT", ReadLines<kChain>, WriteLines<kChain>},
    {DropFormat::Pcboard, "PCBOARD.SYS", ParsePcboard,
     [](DoorInfo& info, bool) { return BuildPcboard(info); }},
    {DropFormat::Gtuser, "GTUSER.BBS", ParseGtuser,
     [](DoorInfo& info, bool) { return BuildGtuser(info); }},
    {DropFormat::Sfdoors, "SFDOORS.DAT", ReadLines<kSfdoors>, WriteLines<kSfdoors>},
    {DropFormat::Door32, "DOOR32.SYS", ReadLines<kDoor32>, WriteLines<kDoor32>},
};

const DropFileRow* RowOf(std::int16_t type) {
  for (const DropFileRow& row : kDropFiles)
    if (static_cast<std::int16_t>(row.format) == type) return &row;
  return nullptr;
}

}  // namespace

std::string DropFileName(std::int16_t type, std::int16_t node) {
  const DropFileRow* row = RowOf(type);
  if (!row) return {};
  if (row->format == DropFormat::Dorinfo)
    return std::string(row->name) + std::to_string(node) + ".DEF";
  return std::string(row->name);
}

std::int16_t DropFileTypeOfName(std::string_view name) {
  const std::string up = Capitals(name);
  if (up.size() >= 11 && up.starts_with("DORINFO") && up.ends_with(".DEF")) return 1;
  for (std::int16_t type = 2; type <= kLastDropFileType; ++type)
    if (up == DropFileName(type, 0)) return type;
  return 0;
}

bool IsDropFileType(std::int16_t type) { return RowOf(type) != nullptr; }

Door32Link Door32LinkOf(const DoorInfo& info) {
  Door32Link link;
  link.commType = ReadInt32(Line(info.DropLines, 1));
  std::string_view handle = Line(info.DropLines, 2);
  link.handleText = TrimBlanks(handle);
  // An empty line names no handle: it is not standard input.
  if (auto n = LeadingNumber(handle); n && *n >= 0 && *n < 65536)
    link.handle = static_cast<int>(RoundHalfEven(*n));
  return link;
}

void ParseDropFile(DoorInfo& info, std::string_view bytes) {
  if (const DropFileRow* row = RowOf(info.DropFileType)) row->read(info, bytes);
}

std::string BuildDropFile(DoorInfo& info, bool keepPortLine) {
  const DropFileRow* row = RowOf(info.DropFileType);
  return row ? row->write(info, keepPortLine) : std::string();
}

}  // namespace doorkit
