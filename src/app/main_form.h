// The main window's event handlers: activation, close, keys, the buttons.
#pragma once

#include <string_view>

namespace ek {

// Runs the start-up sequence, then shows the main window or, in a silent
// run, goes on without one.
void CreateMainForm();
// Start-up, when the run is not silent: the window with its controls. A
// silent run never makes it: the first window of a process loads the display
// driver, the theme and the common controls, several megabytes that an
// unattended installation does not need.
void CreateMainWindow();
void FormActivate();
bool FormCloseQuery();
void FormClose();

// The last resort when an exception escapes the engine (at the program entry
// or from a window's event): the log gets "Error=Unexpected error: " and the
// cause, is saved, the temporary folder is removed, and the process exits
// with code 1.
[[noreturn]] void EndOnUnexpectedError(std::string_view what) noexcept;

}  // namespace ek
