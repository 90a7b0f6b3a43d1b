#pragma once
// What a program does about the signals that ask it to stop (Ctrl+C, kill, a closed terminal, a
// reader that went away): they ask, the way the cancel button does, and the long operation that
// is running stops at its next image and finishes its file, so nothing is left half-written.
// Once it has cleaned up, the program ends by the same signal, as the shell expects.
//
// A second signal of the same kind ends the program at once (SIGPIPE excepted: every write to a
// closed pipe raises it again).

// Opens /dev/null on whichever of descriptors 0, 1 and 2 are closed, so that no file the program
// opens later gets one of them (and progress text written to "standard error" into a movie).
void openMissingStandardStreams();

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE, and ignores SIGXFSZ, so that a
// file-size limit makes a write fail as a full disk does instead of killing the program.
void catchStopSignals();

// The signal that asked to stop, 0 while none has.
int stopSignal();

// Ends the program by the signal that asked to stop (after the caller has cleaned up); returns
// when there was none.
void endByStopSignal();
