// [Commands] records run at fixed stages.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace ek {

enum CommandStage {
  kBeforeInstallation = 1,
  kAtUserInformationDialog = 2,
  kAtFolderSelectDialog = 3,
  kClickInstall = 4,
  kAfterInstallation = 5,
  kUninstallRegistration = 6,
};

// What a command record asks of the one who runs it: go on with the next
// record, stop (abandon the step it belongs to: the click on Install, the
// OK of the options dialog) or halt (end the setup, or roll back an
// installation). Each caller decides in one place what they mean for it.
enum class CommandOutcome { GoOn, Stop, Halt };

// One record at one stage; errors also show in HadErrors, a waited program's
// code in LastExitCode.
CommandOutcome RunCommandRecord(int stage, std::wstring_view record);
// The records "0" .. count-1, each at the stages given in turn before the
// next record; the first stop or halt ends the loop and is returned. A
// close request (CancelRequested) stops it before the next record.
CommandOutcome RunCommandStages(std::initializer_list<int> stages);
// The reversible scrambling of the fields when [Setup] DataSens is set.
std::wstring DescrambleField(std::wstring_view text);

}  // namespace ek
