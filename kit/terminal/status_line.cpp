#include "kit/terminal/status_line.h"

#include <string>

#include "kit/screen/emulator.h"

namespace doorkit {

namespace {

constexpr std::size_t kRowWidth = 80;
constexpr std::size_t kNameWidth = 30;
constexpr std::uint8_t kBlackOnGrey = 0x70;
constexpr const char* kSysopKeys = " [F7-Exit]   [F8-Dos]   [F9-Hangup]   [F10-Chat]";

void PadTo(std::string& row, std::size_t width) {
  if (row.size() < width) row.append(width - row.size(), ' ');
}

// Cut to 30 so that a long name or city cannot push the fields after it out
// of their columns.
std::string Column30(const std::string& text) {
  std::string out = text.substr(0, kNameWidth);
  PadTo(out, kNameWidth);
  return out;
}

std::string Field(const char* label, const std::string& value) {
  return std::string(label) + value + "]";
}

// A field that runs long pushes the next one right; the row is still cut to
// its 80 columns.
std::string Fitted(std::string row) {
  PadTo(row, kRowWidth);
  row.resize(kRowWidth);
  return row;
}

std::string StatusRow24(const Session& s) {
  const DoorInfo& d = s.info;
  std::string row = Column30(d.UserName);
  row += Field(" TL:[", std::to_string(d.TimeLeft));
  PadTo(row, 42);
  row += Field("SL:[", std::to_string(d.SecurityLevel));
  PadTo(row, 53);
  row += Field("NN:[", std::to_string(d.NodeNumber));
  PadTo(row, 63);
  row += Field("BR:[", d.BaudText);
  return Fitted(std::move(row));
}

std::string StatusRow25(const Session& s) {
  return Fitted(Column30(s.info.CallerCity) + kSysopKeys);
}

}  // namespace

// Drawn straight into rows 24 and 25, outside the emulator's window, in the
// screen's own text colour, which stays black on grey for the clears that
// key input makes later. Direct printing never scrolls, not even at the last
// cell of row 25.
void DrawStatusLine(Session& s) {
  PcScreen& screen = s.pc.video;
  screen.SetTextColor(kBlackOnGrey);
  screen.PrintDirect(24, 1, StatusRow24(s));
  screen.PrintDirect(25, 1, StatusRow25(s));
  PlaceLocalCursor(s);
}

}  // namespace doorkit
