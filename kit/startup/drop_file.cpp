#include "kit/startup/drop_file.h"

#include <algorithm>
#include <optional>

#include "kit/platform/directory.h"
#include "kit/platform/files.h"
#include "kit/startup/capitals.h"
#include "kit/startup/drop_file_formats.h"
#include "kit/startup/startup.h"

namespace doorkit {

namespace {

constexpr std::string_view kDorinfo = "DORINFO", kDef = ".DEF";

// Whether name is DORINFO<middle>.DEF: DORINFO and .DEF in any letter case,
// the middle exactly as given (a for node 11 is not A for node 10).
bool IsDorinfoName(std::string_view name, std::optional<std::string_view> middle) {
  if (name.size() < kDorinfo.size() + kDef.size()) return false;
  if (Capitals(name.substr(0, kDorinfo.size())) != kDorinfo) return false;
  if (Capitals(name.substr(name.size() - kDef.size())) != kDef) return false;
  if (!middle) return true;
  return name.substr(kDorinfo.size(), name.size() - kDorinfo.size() - kDef.size()) == *middle;
}

// The names BBS packages write for nodes from 10 up, none of which writes
// DORINFO10.DEF, in the order they are tried: 10 as DORINFO0.DEF and 11 up
// as DORINFOa.DEF, DORINFOb.DEF ...; then hexadecimal and A-Z, which agree
// (10 = DORINFOA.DEF, 15 = DORINFOF.DEF, 35 = DORINFOZ.DEF).
std::vector<std::string> HighNodeMiddles(std::int16_t node) {
  std::vector<std::string> middles;
  if (node == 10) middles.emplace_back("0");
  if (node >= 11 && node <= 36) middles.emplace_back(1, static_cast<char>('a' + node - 11));
  if (node >= 10 && node <= 35) middles.emplace_back(1, static_cast<char>('A' + node - 10));
  return middles;
}

// The DORINFO file of the node: DORINFO<n>.DEF when it is there, else the
// first of the names packages write for high nodes, else, in a directory -D
// named (packages that write DORINFO1.DEF for every node give each node its
// own), the one DORINFO*.DEF when it holds exactly one. Empty when there is
// none of these.
std::string FindDorinfo(const Session& s) {
  const std::string own = DropFileName(1, s.info.NodeNumber);
  if (FileExists(ResolveDosPath(s.info.DropFileDir + own))) return own;
  const std::vector<std::string> entries = DirectoryEntries(ResolveDosPath(s.info.DropFileDir));
  auto readable = [&](const std::string& name) {
    return FileExists(ResolveDosPath(s.info.DropFileDir + name));
  };
  for (const std::string& middle : HighNodeMiddles(s.info.NodeNumber)) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
      return IsDorinfoName(e, middle) && readable(e);
    });
    if (it != entries.end()) return *it;
  }
  if (!s.info.DropDirNamed) return {};
  std::vector<std::string> all;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(all),
               [&](const std::string& e) { return IsDorinfoName(e, std::nullopt) && readable(e); });
  return all.size() == 1 ? all[0] : std::string();
}

// A caller's name has a character to show and no control byte (those of a
// file that is no drop file, random bytes read as lines).
bool NamesACaller(std::string_view name) {
  const bool control = std::any_of(name.begin(), name.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b < 0x20 || b == 0x7F;
  });
  return !control && name.find_first_not_of(' ') != std::string_view::npos;
}

// Drop files are a few kilobytes; a file of more than this is no drop file.
constexpr std::size_t kDropFileLimit = std::size_t{4} << 20;

}  // namespace

std::string DropFilePath(const Session& s) {
  if (!s.info.DropName.empty()) return s.info.DropFileDir + s.info.DropName;
  std::string name = DropFileName(s.info.DropFileType, s.info.NodeNumber);
  return name.empty() ? name : s.info.DropFileDir + name;
}

void ReadDropFile(Session& s) {
  const std::int16_t type = s.info.DropFileType;
  if (!IsDropFileType(type))
    StartupFailure(s, {"Drop file type " + std::to_string(type) +
                       " is not supported: line 4 of the config file must be 1 to " +
                       std::to_string(kLastDropFileType) + "."});
  // GTUSER.BBS names no port; a caller on standard input or a socket needs none.
  if (type == 6 && s.info.ComPort == 0 && !IsStream(s.link))
    StartupFailure(s, {"Using the GTUSER.BBS door file you must declare what port you are using.",
                       "Example:  XDOOR XDOOR.CFG -P(port number)"});
  if (type == 1 && s.info.DropName.empty()) s.info.DropName = FindDorinfo(s);
  const std::string path = DropFilePath(s);
  const FileRead file = ReadRegularFile(ResolveDosPath(path), kDropFileLimit);
  if (!file.bytes)
    StartupFailure(
        s, {file.missing ? path + " not found..." : path + " cannot be read: " + file.reason});
  s.info.DropFileIdentity = file.identity;
  if (s.trace) s.trace->Record("drop file read: " + path, *file.bytes);
  ParseDropFile(s.info, *file.bytes);
  // Read as a call, such a file would be a caller nobody can reach, with no
  // time: the door would sit out a silent minute.
  if (file.bytes->empty() || (!NamesACaller(s.info.UserName) && s.info.TimeLeft <= 0))
    StartupFailure(s, {path + " names no caller: it holds neither a caller's name nor minutes"});
}

}  // namespace doorkit
