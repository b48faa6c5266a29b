// The installation itself: every install action in a fixed order, with the
// progress on the main window and the uninstall information kept up to date.
#pragma once

#include <string>

namespace ek {

// Runs every step and returns the exit code the setup is to end with when
// the installation ended early: 0 when every step ran, 9 when it was
// aborted and rolled back, 1 when the data archive could not be prepared
// (nothing was installed). Ending the process is the caller's.
[[nodiscard]] int RunInstallation();
// The same with the data archive of another setup file.
[[nodiscard]] int RunInstallation(const std::wstring& package);

}  // namespace ek
