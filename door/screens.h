#pragma once
// The bulletin screens the BBS shows later callers, and the message store
// "LastMsg.WS4" that carries the earlier message into them.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "door/options.h"

namespace ws41 {

using TypedLines = std::array<std::string, 7>;

// The save lock, a directory in the door's, and the record of a save going
// into place, in it.
inline constexpr char kSaveLockName[] = "LastMsg.WS4.lock";
inline constexpr char kSaveRecordName[] = "intent";

// How a save waits while another node saves: given a descriptor that becomes
// readable once the lock is free, it returns then (or ends the call). None:
// the wait ends on the lock or a stop signal.
using LockWait = std::function<void(int ready)>;

// Writes the screens of options.ScreenType (paths relative to dir), then makes
// this message the stored one. Under the directory's save lock, a save that an
// earlier door was killed in is finished first. False, with problem set to one
// line naming the file and the reason, when a file cannot be written; the old
// files are then as they were.
bool WriteScreens(const std::string& dir, const TypedLines& lines, std::string_view userName,
                  const DoorOptions& options, std::string& problem, const LockWait& wait = {});

// Finishes the save a killed door left going into place in dir, if any, so
// that the BBS shows one rotation again whatever this caller answers: at once
// when no other node is saving (a node that is finishes it first). False,
// with problem set, when the record cannot be acted on.
bool FinishCutShortSave(const std::string& dir, std::string& problem);

}  // namespace ws41
