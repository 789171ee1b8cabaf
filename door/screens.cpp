#include "door/screens.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "door/door_files.h"
#include "door/inert_text.h"
#include "door/message_store.h"
#include "kit/platform/files.h"
#include "kit/platform/signals.h"
#include "kit/startup/capitals.h"

namespace ws41 {

namespace {

// The codes that make one kind of screen; everything else is the layout.
struct ScreenCodes {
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
    {Slot::Cls},                                                 // 1
    {Slot::Title},                                               // 2
    {Slot::Empty},                                               // 3
    {Slot::Announce},                                            // 4
    {Slot::Empty},                                               // 5
    {Slot::NewLine, 0}, {Slot::NewLine, 1}, {Slot::NewLine, 2},  // 6-8
    {Slot::NewLine, 3}, {Slot::NewLine, 4}, {Slot::NewLine, 5},  // 9-11
    {Slot::NewLine, 6},                                          // 12
    {Slot::Empty},                                               // 13
    {Slot::Pause},                                               // 14
    {Slot::Empty},                                               // 15
    {Slot::Awhile},                                              // 16
    {Slot::Empty},                                               // 17
    {Slot::OldLine, 0}, {Slot::OldLine, 1}, {Slot::OldLine, 2},  // 18-20
    {Slot::OldLine, 3}, {Slot::OldLine, 4}, {Slot::OldLine, 5},  // 21-23
    {Slot::OldLine, 6},                                          // 24
    {Slot::Empty},                                               // 25
    {Slot::Pause},                                               // 26
    {Slot::Cls},                                                 // 27
};
static_assert(std::size(kLayout) == 27);

constexpr char kTitle[] = "Wallscrawl v4.10";

struct ScreenFile {
  std::string suffix;  // appended to ScreenPath
  ScreenCodes codes;
};

// The files of options.ScreenType, in the order they are written: when the two
// extensions are equal the plain-text screen, written second, is what remains.
std::vector<ScreenFile> ScreensFor(const DoorOptions& o) {
  switch (o.ScreenType) {
    case 2: return {{".BBS", {"@CLS@", std::string("@09@") + kTitle, "@0F@", "@PAUSE@"}}};
    case 3: return {{".BBS", {"@CLS@", std::string("@X09") + kTitle, "@X0F", "@PAUSE@"}}};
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

std::string LineText(const Row& row, const ScreenCodes& d, const Messages& m) {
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

std::string RenderScreen(const ScreenCodes& d, const Messages& m) {
  std::string screen;
  for (const Row& row : kLayout) screen += LineText(row, d, m) + "\r\n";
  return screen;
}

StoredMessage Inert(const StoredMessage& m) {
  StoredMessage out{InertText(m.Author), {}};
  for (std::size_t i = 0; i < out.Lines.size(); ++i) out.Lines[i] = InertText(m.Lines[i]);
  return out;
}

// One file the save changes: where it goes, what it gets, and what it held
// before, to be put back should a later file of the save fail.
struct Change {
  std::string path;
  std::string content;
  std::optional<std::string> before;  // nothing: there was no file
};

// A missing store is a first run: the earlier message is empty.
bool ReadStore(Change& store, StoredMessage& earlier, std::string& problem) {
  const doorkit::FileRead file = doorkit::ReadRegularFile(store.path, kStoreLimit);
  if (file.bytes) {
    earlier = ParseStore(*file.bytes);
    store.before = *file.bytes;
  } else if (file.missing) {
    earlier = {};
  } else {
    problem = store.path + ": cannot be read: " + file.reason;
    return false;
  }
  return true;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return doorkit::Capital(x) == doorkit::Capital(y);
         });
}

// The screens of the options, in the order they are written. Two names equal
// but for letter case are one file, as on DOS: the later screen is what it
// gets.
void AddScreens(const std::string& dir, const DoorOptions& options, const Messages& m,
                std::vector<Change>& changes) {
  const std::size_t first = changes.size();
  for (const ScreenFile& f : ScreensFor(options)) {
    std::string path = OptionsPath(dir, options.ScreenPath + f.suffix);
    std::string content = RenderScreen(f.codes, m);
    auto same = std::find_if(changes.begin() + static_cast<std::ptrdiff_t>(first), changes.end(),
                             [&](const Change& c) { return SameIgnoringCase(c.path, path); });
    if (same != changes.end()) {
      same->content = std::move(content);
    } else {
      changes.push_back(Change{std::move(path), std::move(content), std::nullopt});
    }
  }
}

// What does not hang on the old store, before the lock: the new store written
// and flushed, the screens' temporary files made and the record naming them
// all staged, so that the lock is held for little more than the screens'
// content and the renames. Anything amiss here is left for the save under the
// lock to meet and name.
void Stage(doorkit::ReplaceSet& set, const std::vector<Change>& changes) {
  std::string error;
  bool ok = set.Add(changes[0].path, changes[0].content, doorkit::LinkRule::InsideDirectory, error);
  for (std::size_t i = 1; ok && i < changes.size(); ++i)
    ok = set.Reserve(changes[i].path, doorkit::LinkRule::InsideDirectory, error);
  if (!ok || !set.Stage(error)) set.Clear();
}

// Every change is written beside its file first, a screen's old content kept
// to be put back; then the set goes into place as one: the rotation changes
// whole or not at all, a kill midway included. A staged set holds the store
// written and a file reserved for each screen.
bool Apply(doorkit::ReplaceSet& set, std::vector<Change>& changes, std::string& problem) {
  const bool staged = set.Size() == changes.size();
  if (!staged) set.Clear();
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Change& c = changes[i];
    std::string error;
    const bool written =
        staged ? i == 0 || set.Fill(i, c.content, error)
               : set.Add(c.path, c.content, doorkit::LinkRule::InsideDirectory, error);
    if (!written) {
      problem = c.path + ": cannot be written: " + error;
      return false;
    }
    if (i > 0) {
      const doorkit::FileRead old = doorkit::ReadRegularFile(set.Target(i), kOldScreenLimit);
      if (old.bytes) {
        c.before = *old.bytes;
      } else if (!old.missing) {
        problem = c.path + ": cannot be read: " + old.reason;
        return false;
      }
    }
    set.SetBefore(i, c.before);
  }
  return set.Commit(problem);
}

std::string LockProblem(const std::string& dir, const doorkit::PrivateLock& lock) {
  const std::string name = dir == "." ? std::string("the door's directory") : dir;
  if (!lock.Failed())
    return name + ": the save was given up: the door was told to end while another node was saving";
  return lock.Error();
}

std::string RecordPath(const std::string& lockDir) {
  return lockDir + "/" + kSaveLockName + "/" + kSaveRecordName;
}

bool FinishUnderLock(const std::string& record, std::string& problem) {
  bool finished = false;
  std::string error;
  if (doorkit::FinishReplaceSet(record, finished, error)) return true;
  problem = error + "; the save cut short there cannot be finished";
  return false;
}

// Nodes saving at once take turns, so none loses another's message from the
// rotation and the ANSI and plain-text screens always come from one save.
bool TakeSaveLock(doorkit::PrivateLock& lock, const LockWait& wait) {
  if (lock.Held() || lock.Failed()) return lock.Held();
  if (!wait) return lock.Wait(doorkit::StopDescriptor());
  const int ready = lock.WaitDescriptor();
  if (ready >= 0) wait(ready);
  return lock.Update();
}

}  // namespace

bool WriteScreens(const std::string& dir, const TypedLines& lines, std::string_view userName,
                  const DoorOptions& options, std::string& problem, const LockWait& wait) {
  const std::string lockDir = dir.empty() ? "." : dir;
  const std::string record = RecordPath(lockDir);
  Messages m;
  m.now = Inert(StoredMessage{std::string(userName), lines});
  std::vector<Change> changes;
  changes.push_back(Change{DoorFilePath(dir, "LastMsg.WS4"), FormatStore(m.now), std::nullopt});
  AddScreens(dir, options, m, changes);  // the paths; the content needs the old store
  doorkit::ReplaceSet set(record);
  Stage(set, changes);
  doorkit::PrivateLock lock(lockDir + "/" + kSaveLockName);
  if (set.Size() == 0 && !lock.Failed()) Stage(set, changes);  // the lock directory is new
  if (!TakeSaveLock(lock, wait)) {
    problem = LockProblem(lockDir, lock);
    return false;
  }
  // A save killed midway is finished before the store is read, so this one
  // follows it in the rotation.
  if (!FinishUnderLock(record, problem)) return false;
  changes.resize(1);
  if (!ReadStore(changes[0], m.earlier, problem)) return false;
  m.earlier = Inert(m.earlier);
  AddScreens(dir, options, m, changes);
  return Apply(set, changes, problem);
}

bool FinishCutShortSave(const std::string& dir, std::string& problem) {
  const std::string lockDir = dir.empty() ? "." : dir;
  const std::string record = RecordPath(lockDir);
  if (!doorkit::IdentityOf(record)) return true;
  doorkit::PrivateLock lock(lockDir + "/" + kSaveLockName);
  return !lock.Held() || FinishUnderLock(record, problem);
}

}  // namespace ws41
