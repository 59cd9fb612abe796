// The end of the user's session as a Windows program meets it: every top-level window of the
// process is asked (WM_QUERYENDSESSION) and told (WM_ENDSESSION), each on its own thread,
// then the console control handlers run (SetConsoleCtrlHandler), and then the process ends
// without running anything further, as Windows ends a program at log-off or shutdown. On
// Linux the session's end reaches a process as a signal:
//
//   SIGTERM  shutdown (what a log-out or the system's stop sends)   lParam 0                     CTRL_SHUTDOWN_EVENT
//   SIGHUP   log-off (the terminal or the session went away)        lParam ENDSESSION_LOGOFF     CTRL_LOGOFF_EVENT
//   SIGINT   the program is asked to close (Ctrl+C)                 lParam ENDSESSION_CLOSEAPP   CTRL_CLOSE_EVENT
//
// A signal cannot be refused: a window that answers FALSE is noted and the end goes on, as
// with a forced shutdown; so is a handler's answer. A window whose thread (or a handler that)
// does not answer within the grace time that Windows gives a hung program does not hold the
// end up. A second signal while the first is
// handled ends the process at once.
#ifndef HARLUNE_PLATFORM_SESSION_END_H
#define HARLUNE_PLATFORM_SESSION_END_H

#include <windows.h>

namespace platform {

// Sends WM_QUERYENDSESSION (0, reason) to every top-level window of the process, then
// WM_ENDSESSION (TRUE, reason); returns whether every window agreed. Waits for each window's
// thread to answer; call it from a thread of its own.
bool deliverSessionEnd(LPARAM reason);

// From now on SIGTERM, SIGHUP and SIGINT end the session as above and then the process, which
// ends by the same signal (so its parent sees how it ended). Called where the program starts.
void endSessionOnSignals();

// Where the program's entry returns: while a session end is under way the process ends by its
// signal, as Windows ends it, rather than by returning (its windows may close before the end
// is through). Returns at once otherwise.
void awaitSessionEnd();

// How long the end waits for the windows, and then for the handlers, before it goes on
// regardless.
constexpr DWORD kSessionEndGraceMs = 5000;

}  // namespace platform

#endif
