#pragma once
// Hang-up and terminate signals. BBS packages send SIGHUP when the caller
// drops and SIGTERM after it; both count as a lost carrier, so the door ends
// through its ordinary exit and writes the drop file back. SIGPIPE is ignored
// so that a write to a closed socket is an error, not a death.

namespace doorkit {

void InstallSignalHandlers();
// True once SIGHUP or SIGTERM has arrived.
bool StopRequested();
// The descriptor that becomes readable when such a signal arrives, for the
// platform's wait (the self-pipe); -1 before InstallSignalHandlers.
int StopDescriptor();
// Forgets a stop that has arrived and gives the process a self-pipe of its
// own. For tests: a forked child shares its parent's pipe, so a stop raised
// in one child would otherwise show in the next.
void ResetStopSignals();

}  // namespace doorkit
