// The Install button: checks, the CLICK INSTALL commands, the installation
// here or in an elevated copy, and the completion screen.
#pragma once

#include <string>

#include "platform/process.h"

namespace ek {

void BInstallClick();
// Runs the installation; when it ended early (rolled back, or the data
// archive unusable) the setup ends with its exit code.
void InstallOrEnd();
// Whether the commands of a click on Install are running.
bool ClickCommandsRunning();
// The options dialog, from the Options link or because the Install button
// needs the user's choice; a silent run shows none.
void OpenOptions(const std::wstring& caption);
// The completion button: completion actions, then the window closes.
void FinishClick();
void ShowCompletionScreen();

}  // namespace ek
