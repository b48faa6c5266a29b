/*
 * Runs what the completion button triggers once an installation is complete: the custom action
 * offered with a yes/no question, the launch of the product and a restart request.
 * RunCompletionActions checks the state first, takes one owner window for all the programs it
 * starts, and runs the three steps in that order, each only when its own setup flag is set.
 * Programs start through RunCommandLine without waiting, after the current directory may be moved
 * to StartFolderFor's result. RestartWindows retries the request once after enabling the shutdown
 * privilege, and ComponentsSelected checks the component list before an installation.
 */
#include "actions/completion.h"

#include "actions/process_launch.h"
#include "base/result.h"
#include "base/text.h"
#include "config/language.h"
#include "config/utilities.h"
#include "config/variables.h"
#include "core/host.h"
#include "core/setup_state.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace ek {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// -apphandle names the framework's hidden application window; this program
// has none, so its started programs then get no owner, as with -nohandle.
platform::WindowHandle StartedProgramOwner() {
  if (Switch(L"-apphandle") || Switch(L"-nohandle")) return nullptr;
  return host().Owner();
}

void Start(platform::WindowHandle owner, const std::wstring& command, bool elevate) {
  // The directory moves only with FinishCurrentDir, and a failure to move it is ignored; the
  // program then starts without a wait and without a retry question.
  if (SetupBool(L"FinishCurrentDir")) Ignore(platform::SetCurrentDir(StartFolderFor(command)));
  RunCommandLine(owner, command, false, false, elevate);
}

void OfferCustomAction(platform::WindowHandle owner) {
  const std::wstring name = PickLanguageText(SetupString(L"CustomActionName"));
  const std::wstring command = ExpandVariables(PickLanguageText(SetupString(L"CustomActionCommand")));
  // The question is message 30 followed by the action's name, with variables expanded after the
  // two are joined.
  const std::wstring question = ExpandVariables(LangText(L"Messages", 30) + L" " + name);
  // Any answer but Yes, closing the box included, skips the action.
  if (MessageOnMain(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes) return;
  Start(owner, command, SetupBool(L"CustomActionAdmin"));
}

void LaunchProduct(platform::WindowHandle owner) {
  std::wstring file = ExpandVariables(PickLanguageText(SetupString(L"LaunchFileName")));
  // An empty launch entry falls back to the main program; when that is empty too, nothing starts.
  if (file.empty()) file = State().MainExe;
  if (!file.empty()) Start(owner, file, SetupBool(L"LaunchFileAdmin"));
}

void AskForRestart() {
  const std::wstring needed = LangText(L"SetupComplete", 6);
  // With -forcerestart the user is only warned, and the restart is requested without asking;
  // message 10 falls back to the built-in text.
  if (Switch(L"-forcerestart")) {
    MessageOnMain(ExpandVariables(needed + L"\r\n\r\n" + LangText(L"SetupComplete", 10, BuiltInText(L"SetupComplete", 10))),
                  MsgIcon::Warning);
    RestartWindows();
    return;
  }
  const std::wstring question = ExpandVariables(needed + L"\r\n\r\n" + LangText(L"SetupComplete", 7) + L"?");
  if (MessageOnMain(question, MsgIcon::Question, MsgButtons::YesNo, 2) == MsgResult::Yes) RestartWindows();
}

}  // namespace

std::wstring StartFolderFor(const std::wstring& command) {
  // For "C:\App\run.exe" the last backslash is at index 6, so "C:\App" is returned when it exists;
  // a command without a backslash, or with a missing folder, gets the installation folder.
  const size_t last = command.rfind(L'\\');
  if (last != std::wstring::npos) {
    const std::wstring folder = ExtendedPath(command.substr(0, last));
    if (platform::DirectoryExists(folder)) return folder;
  }
  return ExtendedPath(State().InstallDir);
}

void RunCompletionActions() {
  const auto& s = State();
  // A silent run, or a run whose installation has not completed, starts nothing and asks nothing.
  if (s.Silent || !s.InstallationCompleted) return;
  const platform::WindowHandle owner = StartedProgramOwner();
  if (SetupBool(L"CustomAction")) OfferCustomAction(owner);
  if (SetupBool(L"LaunchFile")) LaunchProduct(owner);
  if (SetupBool(L"RestartComputer")) AskForRestart();
}

void RestartWindows() { RestartWindows({&platform::RequestRestart, &platform::EnableShutdownPrivilege}); }

void RestartWindows(const RestartCalls& calls) {
  // When the first request succeeds, nothing else runs; when the privilege cannot be enabled,
  // there is no second try; the second request's result is ignored.
  if (calls.request()) return;
  // A process may hold the privilege without its being enabled.
  if (!calls.enableShutdownPrivilege()) return;
  Ignore(calls.request());
}

bool ComponentsSelected() {
  const auto& s = State();
  // Without CompoMustSelect the check passes even when no component is checked.
  if (!SetupBool(L"CompoMustSelect")) return true;
  for (const auto& c : s.Options.CheckListBox1)
    if (c.checked) return true;
  // A silent run gets false without a message.
  if (!s.Silent)
    MessageOnMain(ExpandVariables(LangText(L"Messages", 34, BuiltInText(L"Messages", 34))), MsgIcon::Warning);
  return false;
}

}  // namespace ek
