#include "door/door_main.h"

#include "door/options.h"
#include "door/screens.h"
#include "kit/call/detect_ansi.h"
#include "kit/call/get_key.h"
#include "kit/call/input_field.h"
#include "kit/platform/signals.h"
#include "kit/startup/drop_file.h"
#include "kit/startup/startup.h"
#include "kit/terminal/avatar_area.h"
#include "kit/terminal/call_log.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace ws41 {

using doorkit::Session;

namespace {

constexpr std::int16_t kBlack = 0;
constexpr std::int16_t kLightBlue = 9;
constexpr std::int16_t kLightGreen = 10;
constexpr std::int16_t kLightMagenta = 13;
constexpr std::int16_t kWhite = 15;

// A file the door cannot use ends the call the orderly way, with the reason
// where the sysop sees it and an exit code the BBS's log shows.
[[noreturn]] void GiveUp(Session& s, const std::string& problem) {
  doorkit::NoteFileFailure(s, problem);
  doorkit::DoorExit(s);
}

void ClearCallerScreen(Session& s) { doorkit::AvatarClearArea(s, 25, 80, kBlack, kBlack); }

void TurnAwayIfLockedOut(Session& s) {
  std::string problem;
  auto locked = CheckLockOut(".", ToCapitals(s.info.UserName), problem);
  if (!locked) GiveUp(s, problem);
  if (!*locked) return;
  ClearCallerScreen(s);
  doorkit::PrintAt(s, 1, 1, "You have been locked out of this door!", kWhite, kBlack);
  doorkit::LogEvent(s, "no save: the caller is locked out");
  doorkit::DoorExit(s);
}

bool WantsToChange(Session& s) {
  doorkit::PrintAt(s, 7, 1, "Do you wish to change the AutoMessage? Y/N", kWhite, kBlack);
  // Only a key typed once the question is on the caller's screen answers it.
  doorkit::DropKeysSentBeforeNextWait(s);
  std::string answer = doorkit::InputField(s, 1, kBlack, kBlack, "", "", doorkit::AutoEnter::Yes);
  return ToCapitals(answer) == "Y";
}

TypedLines TakeLines(Session& s) {
  doorkit::PrintAt(s, 9, 1, "You have up to 60 chars/line and 7 lines", kWhite, kBlack);
  TypedLines lines;
  for (int n = 1; n <= 7; ++n) {
    std::string label = "Line #" + std::to_string(n) + " ->";
    doorkit::PrintAt(s, static_cast<std::int16_t>(10 + n), 1, label, kLightMagenta, kBlack);
    // Background 9 lies outside the PC's eight: the codes make of it what
    // each terminal mode makes of it.
    lines[static_cast<std::size_t>(n - 1)] =
        doorkit::InputField(s, 60, kLightGreen, 9, "", "", doorkit::AutoEnter::No);
  }
  return lines;
}

// While another node saves, the call goes on as at any prompt: a hang-up,
// the time limit, F7, F9 or a stop signal end it the normal way (the drop
// file written back), and this save is given up with a note.
void WaitForSaveLock(Session& s, int ready) {
  s.pc.timeSlice.SetWakeDescriptor(ready);
  try {
    while (!doorkit::DescriptorReadable(ready)) {
      std::int16_t fromLocal = 0;
      (void)doorkit::GetKey(s, fromLocal);
    }
  } catch (const doorkit::ProgramEnded&) {
    s.pc.timeSlice.SetWakeDescriptor(-1);
    doorkit::NoteOnLocalScreen(s,
                               "the door's directory: the save was given up: the call ended while "
                               "another node was saving");
    throw;
  }
  s.pc.timeSlice.SetWakeDescriptor(-1);
}

}  // namespace

void DoorMain(Session& s, const std::vector<std::string>& words) {
  doorkit::DoorStartup(s, words);
  std::string problem;
  auto options = ReadOptions(".", problem);
  if (!options) GiveUp(s, problem);
  if (!FinishCutShortSave(".", problem)) doorkit::NoteFileFailure(s, problem);
  // Its answer is read while the caller reads the first screen.
  doorkit::TestCallerCharset(s);
  TurnAwayIfLockedOut(s);

  ClearCallerScreen(s);
  doorkit::PrintAt(s, 1, 1, "Wallscrawl v4.10", kLightBlue, kBlack);
  if (!WantsToChange(s)) {
    doorkit::LogEvent(s, "no save: the caller left the message as it was");
    doorkit::DoorExit(s);
  }

  TypedLines lines = TakeLines(s);
  doorkit::PrintAt(s, 19, 1, "Saving... Please wait...", kLightBlue, kBlack);
  doorkit::SendWaitingOutput(s);  // the save may wait for another node's lock
  if (!WriteScreens(".", lines, s.info.UserName, *options, problem,
                    [&s](int ready) { WaitForSaveLock(s, ready); })) {
    // A hang-up while another node held the lock ends the call as any
    // hang-up does: the note says the save was given up, no file failed.
    doorkit::LogEvent(s, "no save: " + problem);
    if (!doorkit::StopRequested()) GiveUp(s, problem);
    doorkit::NoteOnLocalScreen(s, problem);
    const bool hungUp = doorkit::HangUpRequested();
    doorkit::SetEndReason(
        s, hungUp ? "caller hung up (SIGHUP)" : "signal " + doorkit::TerminateSignalName());
  } else {
    doorkit::LogEvent(s, "saved the message");
  }
  doorkit::DoorExit(s);
}

}  // namespace ws41
