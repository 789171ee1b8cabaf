#include "door/screens.h"

#include <iterator>
#include <vector>

#include "door/door_files.h"
#include "door/inert_text.h"
#include "door/message_store.h"
#include "kit/platform/files.h"

namespace ws41 {

namespace {

// The codes that make one kind of screen; everything else is the layout.
struct Dialect {
  std::string cls;
  std::string title;
  std::string announce;  // colour before the caller's name
  std::string pause;
};

enum class Slot { Empty, Cls, Title, Announce, NewLine, Pause, Awhile, OldLine };
struct Row {
  Slot slot;
  std::size_t n = 0;  // which of the seven lines
};

// The 27 lines of every screen kind, by line number.
constexpr Row kLayout[] = {
    {Slot::Cls},                                                  // 1
    {Slot::Title},                                                // 2
    {Slot::Empty},                                                // 3
    {Slot::Announce},                                             // 4
    {Slot::Empty},                                                // 5
    {Slot::NewLine, 0}, {Slot::NewLine, 1}, {Slot::NewLine, 2},   // 6-8
    {Slot::NewLine, 3}, {Slot::NewLine, 4}, {Slot::NewLine, 5},   // 9-11
    {Slot::NewLine, 6},                                           // 12
    {Slot::Empty},                                                // 13
    {Slot::Pause},                                                // 14
    {Slot::Empty},                                                // 15
    {Slot::Awhile},                                               // 16
    {Slot::Empty},                                                // 17
    {Slot::OldLine, 0}, {Slot::OldLine, 1}, {Slot::OldLine, 2},   // 18-20
    {Slot::OldLine, 3}, {Slot::OldLine, 4}, {Slot::OldLine, 5},   // 21-23
    {Slot::OldLine, 6},                                           // 24
    {Slot::Empty},                                                // 25
    {Slot::Pause},                                                // 26
    {Slot::Cls},                                                  // 27
};
static_assert(std::size(kLayout) == 27);

constexpr char kTitle[] = "Wallscrawl v4.10";

struct ScreenFile {
  std::string suffix;  // appended to ScreenPath
  Dialect dialect;
};

// The files of options.ScreenType, in the order they are written: when the two
// extensions are equal the plain-text screen, written second, is what remains.
std::vector<ScreenFile> ScreensFor(const DoorOptions& o) {
  switch (o.ScreenType) {
    case 2:
      return {{".BBS", {"@CLS@", std::string("@09@") + kTitle, "@0F@", "@PAUSE@"}}};
    case 3:
      return {{".BBS", {"@CLS@", std::string("@X09") + kTitle, "@X0F", "@PAUSE@"}}};
    default:
      return {{"." + o.AnsiExtension,
               {o.ClsCode, std::string("\x1b[0;1;34m") + kTitle, "\x1b[0;1m", o.PauseCode}},
              {"." + o.AsciiExtension, {o.ClsCode, kTitle, "", o.PauseCode}}};
  }
}

// Both messages as they stand on the screens: caller text made inert.
struct Messages {
  StoredMessage now;      // UserName and TypedLines
  StoredMessage earlier;  // EarlierAuthor and EarlierLines
};

std::string LineText(const Row& row, const Dialect& d, const Messages& m) {
  switch (row.slot) {
    case Slot::Empty: return "";
    case Slot::Cls: return d.cls;
    case Slot::Title: return d.title;
    case Slot::Announce: return d.announce + m.now.Author + " just joyfully announced:";
    case Slot::NewLine: return m.now.Lines[row.n];
    case Slot::Pause: return d.pause;
    case Slot::Awhile: return "Awhile back, " + m.earlier.Author + " had to say this:";
    case Slot::OldLine: return m.earlier.Lines[row.n];
  }
  return "";
}

std::string RenderScreen(const Dialect& d, const Messages& m) {
  std::string screen;
  for (const Row& row : kLayout) screen += LineText(row, d, m) + "\r\n";
  return screen;
}

StoredMessage Inert(const StoredMessage& m) {
  StoredMessage out{InertText(m.Author), {}};
  for (std::size_t i = 0; i < out.Lines.size(); ++i) out.Lines[i] = InertText(m.Lines[i]);
  return out;
}

// A missing store is a first run: the earlier message is empty.
bool ReadStore(const std::string& path, StoredMessage& earlier, std::string& problem) {
  std::string error;
  auto content = doorkit::ReadWholeFile(path, &error);
  if (content) {
    earlier = ParseStore(*content);
  } else if (IsMissingFileError(error)) {
    earlier = {};
  } else {
    problem = path + ": cannot be read: " + error;
    return false;
  }
  return true;
}

bool Replace(const std::string& path, const std::string& content, std::string& problem) {
  std::string error;
  if (doorkit::ReplaceFile(path, content, &error)) return true;
  problem = path + ": cannot be written: " + error;
  return false;
}

bool WriteScreenFiles(const std::string& dir, const DoorOptions& options, const Messages& m,
                      std::string& problem) {
  for (const ScreenFile& f : ScreensFor(options)) {
    // Resolved only now, so that the second of two names equal but for letter
    // case finds the file the first one made, as on DOS.
    const std::string path = OptionsPath(dir, options.ScreenPath + f.suffix);
    if (!Replace(path, RenderScreen(f.dialect, m), problem)) return false;
  }
  return true;
}

}  // namespace

bool WriteScreens(const std::string& dir, const TypedLines& lines, std::string_view userName,
                  const DoorOptions& options, std::string& problem) {
  // Nodes saving at once take turns, so none loses another's message from the
  // rotation and the ANSI and plain-text screens always come from one save.
  const std::string lockPath = DoorFilePath(dir, "ws41.lck");
  doorkit::FileLock lock(lockPath);
  if (!lock.Held()) {
    problem = lockPath + ": cannot be locked: " + lock.Error();
    return false;
  }
  const std::string storePath = DoorFilePath(dir, "LastMsg.WS4");
  Messages m;
  if (!ReadStore(storePath, m.earlier, problem)) return false;
  m.earlier = Inert(m.earlier);
  m.now = Inert(StoredMessage{std::string(userName), lines});
  if (!WriteScreenFiles(dir, options, m, problem)) return false;
  return Replace(storePath, FormatStore(m.now), problem);
}

}  // namespace ws41
