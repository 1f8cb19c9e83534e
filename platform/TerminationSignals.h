#pragma once

// Makes the session's "please end" requests (a terminal's Ctrl+C, the desktop session ending,
// kill's default signal) quit the event loop, so the launcher shuts down as when its window is
// closed: the game is stopped, its projector with it, and the log gets its last line. Call once,
// after the application object exists.
void quitOnTerminationSignals();
