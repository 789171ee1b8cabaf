#pragma once
// Hang-up and terminate signals. BBS packages send SIGHUP when the caller
// drops and SIGTERM after it; the door ends on either through its ordinary
// exit and writes the drop file back. Every other signal whose default would
// end the process (SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT) counts as SIGTERM; SIGPIPE
// is ignored so that a write to a closed socket is an error, not a death, and
// SIGIO so that a line left in O_ASYNC mode does not end the call. Faults
// (SIGSEGV and the like) stay fatal.

#include <string>

namespace doorkit {

// Puts the handlers in place, then unblocks the stop signals: a launcher's
// mask and ignored signals are inherited, and a signal that was blocked and
// pending arrives here, at the handler. A door program calls it before
// anything else (RunDoor does so from a constructor); a second call changes
// nothing.
void InstallSignalHandlers();
// True once SIGHUP or SIGTERM has arrived: waits end and output gives up.
bool StopRequested();
// True once SIGHUP has arrived: the caller hung up. A connection counts it as
// its lost carrier, after the keys received before it.
bool HangUpRequested();
// True once SIGTERM (or a signal that counts as it) has arrived: the door is
// to end now.
bool TerminateRequested();
// The signal that asked the door to end ("SIGTERM", "SIGINT" ...), empty
// before one came; for the call log.
std::string TerminateSignalName();
// The descriptor that becomes readable when such a signal arrives, for the
// platform's wait (the self-pipe); -1 before InstallSignalHandlers.
int StopDescriptor();
// Forgets a stop that has arrived and gives the process a self-pipe of its
// own. For tests: a forked child shares its parent's pipe, so a stop raised
// in one child would otherwise show in the next.
void ResetStopSignals();

}  // namespace doorkit
