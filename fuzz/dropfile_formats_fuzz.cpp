// Every drop-file reader over any bytes: the first byte picks the format (and
// whether the caller came on a stream, and whether DORINFO's 2 means ANSI),
// the rest is the file. Nothing may
// crash, and the write-back keeps what was read: the same number of lines,
// PCBOARD.SYS byte for byte but the minutes left, and a second read and
// write-back of the result changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/startup/drop_file_formats.h"

namespace {

using doorkit::DoorInfo;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameFields(const DoorInfo& a, const DoorInfo& b) {
  return a.UserName == b.UserName && a.CallerCity == b.CallerCity && a.BaudText == b.BaudText &&
         a.ComPort == b.ComPort && a.GraphicsMode == b.GraphicsMode && a.TimeLeft == b.TimeLeft &&
         a.SecurityLevel == b.SecurityLevel && a.NodeNumber == b.NodeNumber &&
         a.DropLines == b.DropLines;
}

DoorInfo Parsed(std::int16_t type, bool twoIsAnsi, std::string_view bytes) {
  DoorInfo info;
  info.DropFileType = type;
  info.DorinfoTwoIsAnsi = twoIsAnsi;
  info.NodeNumber = 1;
  doorkit::ParseDropFile(info, bytes);
  return info;
}

std::size_t LineCount(std::string_view bytes) { return doorkit::SplitLines(bytes).lines.size(); }

void CheckPcboard(std::string_view file, const std::string& written) {
  Check(written.size() == std::max<std::size_t>(128, file.size()));
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (i == 109 || i == 110) continue;
    Check(written[i] == (i < file.size() ? file[i] : '\0'));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto type = static_cast<std::int16_t>(data[0] % doorkit::kLastDropFileType + 1);
  const bool stream = data[0] & 0x80;
  const bool twoIsAnsi = data[0] & 0x40;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

  DoorInfo info = Parsed(type, twoIsAnsi, file);
  if (type == 8) {
    const doorkit::Door32Link link = doorkit::Door32LinkOf(info);
    Check(link.handle >= -1 && link.handle < 65536);
  }
  const std::string written = doorkit::BuildDropFile(info, stream);
  if (type == 5) CheckPcboard(file, written);
  else Check(LineCount(written) == LineCount(file));

  // GTUSER.BBS's LOCAL becomes ASCII on the way back, so its speed may read
  // differently once; from then on nothing changes.
  DoorInfo again = Parsed(type, twoIsAnsi, written);
  if (type == 6) again.BaudText = info.BaudText;
  Check(SameFields(info, again));
  Check(doorkit::BuildDropFile(again, stream) == written);

  // Other values change the lines they name, never how many there are.
  info.TimeLeft = static_cast<std::int16_t>(size * 131);
  info.SecurityLevel = -static_cast<std::int32_t>(size);
  info.GraphicsMode = static_cast<doorkit::Graphics>(size % 3);
  const std::string changed = doorkit::BuildDropFile(info, stream);
  if (type != 5) Check(LineCount(changed) == LineCount(file));
  return 0;
}
