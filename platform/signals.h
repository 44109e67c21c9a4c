// The requests to end a program that a user or a service manager sends
// (SIGINT from Ctrl-C, SIGTERM, SIGHUP when the terminal goes), turned into
// a flag the program looks at between units of its work, so that it can
// finish the unit in hand, write its closing lines and then end the way
// the signal would have ended it.
//
// Only the programs' mains install the handler; a library never does. A
// signal that was ignored when the program started stays ignored (nohup).
// The handler only notes the signal and gives all three back their
// default action, so that a second signal ends the process at once.
#pragma once

namespace cap::platform {

// Installs the handler for SIGINT, SIGTERM and SIGHUP, each unless it is
// ignored now. Interrupted reads and writes are restarted.
void catchTerminationSignals();

// The first of those signals that arrived since then, or 0.
int terminationSignal();
// Blocks the three signals in the calling thread, so that they reach the
// thread that looks at the flag: a thread a program starts calls it first.
void blockTerminationSignals();

// Ends the process by signal `number` as its default action does: the
// action is restored, the signal unblocked and raised. Returns only when
// the signal does not end the process (its default action is to ignore
// it).
void endBySignal(int number);

}  // namespace cap::platform
