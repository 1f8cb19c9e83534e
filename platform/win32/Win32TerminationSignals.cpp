#include "TerminationSignals.h"

// A Windows GUI program is asked to end through its windows (WM_CLOSE, WM_ENDSESSION), which Qt
// already turns into a close of the main window.
void quitOnTerminationSignals() {}
