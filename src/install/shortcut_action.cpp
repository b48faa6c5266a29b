/*
 * Creates one shortcut from a ten-field record of the setup's Shortcuts list and records it for
 * the uninstaller. CreateShortcut first drops records whose group the user switched off. It then
 * moves the link between per-user and all-users folders to match the installation's scope, expands
 * the fields, and may route the shortcut through the updater. Its folders are made through the
 * install journal and the link is written, each added to the uninstall lists when an uninstaller
 * is made. A record that asks for administrator rights gets a flag in the link file or, failing
 * that, a compatibility registry entry.
 */
#include "install/shortcut_action.h"

#include "core/setup_log.h"
#include "core/setup_state.h"
#include "config/language.h"
#include "base/record_list.h"
#include "base/text.h"
#include "base/uninstall_entries.h"
#include "config/utilities.h"
#include "config/variables.h"
#include "core/failure_report.h"
#include "install/install_journal.h"
#include "install/registry_action.h"
#include "install/uninstall_info.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace ek {
namespace {

// Per-user and all-users spellings of the same folder variable, swapped by SwapShortcutFolder.
struct FolderPair {
  const wchar_t* perUser;
  const wchar_t* common;
};
constexpr FolderPair kFolderPairs[] = {
    {L"<Desktop>", L"<CommonDesktop>"},
    {L"<StartMenu>", L"<CommonStartMenu>"},
    {L"<ProgramsMenu>", L"<CommonProgramsMenu>"},
    {L"<StartUp>", L"<CommonStartUp>"},
};

// The user's choices in the options dialog switch whole groups of shortcuts
// off; the short forms also match the all-users variables.
bool ChosenByUser(std::wstring_view record) {
  // Matching ignores case, so with the desktop box unchecked "<CommonDesktop>\App" contains
  // "DESKTOP>" and is dropped too.
  const auto& o = State().Options;
  if (!o.CheckPrograms.checked && (ContainsNoCase(record, L"<PROGRAMGROUP>") ||
                                   ContainsNoCase(record, L"PROGRAMSMENU>") || ContainsNoCase(record, L"STARTMENU>")))
    return false;
  if (!o.CheckDesktop.checked && ContainsNoCase(record, L"DESKTOP>")) return false;
  return true;
}

// Any other text, empty included, gives the normal show command; the minimized one does not
// activate the window.
int ShowCommandOf(std::wstring_view window) {
  const std::wstring w = ToUpperAscii(window);
  if (w == L"MAXIMIZED") return platform::kSwShowMaximized;
  if (w == L"MINIMIZED") return platform::kSwShowMinNoActive;
  return platform::kSwShowNormal;
}

// Windows' own record that the program runs as administrator.
void WriteCompatibilityEntry(const std::wstring& target) {
  if (const auto record = SetupRegistryValue(
          L"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers", target, L"RUNASADMIN"))
    ApplyRegistryRecord(*record);
}

}  // namespace

// Only the first match of each pair is replaced; with toCommon true, "<Desktop>\Tools" becomes
// "<CommonDesktop>\Tools".
std::wstring SwapShortcutFolder(std::wstring_view folder, bool toCommon) {
  std::wstring out(folder);
  for (const auto& p : kFolderPairs) {
    const wchar_t* from = toCommon ? p.perUser : p.common;
    const wchar_t* to = toCommon ? p.common : p.perUser;
    if (ContainsNoCase(out, from)) out = ReplaceFirstNoCase(out, from, to);
  }
  return out;
}

// Sets bit 0x20 of the byte at offset 21 of the written link, read and written back in place; any
// failed step returns false, and the caller then may fall back to the registry entry.
bool MarkRunAsAdministrator(const std::wstring& linkPath) {
  platform::File f;
  if (!f.OpenReadWrite(linkPath)) return false;
  unsigned char flags = 0;
  if (!f.ReadAt(21, &flags, 1)) return false;
  flags |= 0x20;
  return f.Seek(21) && f.Write(&flags, 1);
}

void CreateShortcut(std::wstring_view record) {
  if (!ChosenByUser(record)) return;
  auto f = SplitRecord(record);
  // A record without exactly ten fields is skipped without a message.
  if (f.size() != 10) return;
  auto& s = State();
  // A per-user run without admin rights forces per-user folders; an all-users admin run moves them
  // to the common ones unless -shortcutcu is given; other cases keep the record's folder.
  if (!s.AllUsers && !s.IsAdmin) f[0] = SwapShortcutFolder(f[0], false);
  if (s.AllUsers && s.IsAdmin && !Switch(L"-shortcutcu")) f[0] = SwapShortcutFolder(f[0], true);
  // Applies only when the name is literally <AppName> and a link of that name already exists in
  // the expanded folder.
  if (SetupInt(L"IfInstalled", 0) == 3 && !Switch(L"-shortcutnomulti") && EqualsNoCase(f[1], L"<AppName>") &&
      platform::FileExists(ExtendedPath(ExpandVariables(f[0] + L"\\<AppName>.lnk"))))
    f[1] = GetConstant(3);  // <AppNameVersion>: both versions keep a shortcut

  // Fields 0 to 6 get language choice and variable expansion; the icon index gets only language
  // choice; the window and admin fields are read as they are.
  std::wstring v[7];
  for (int i = 0; i < 7; ++i) v[i] = ExpandVariables(PickLanguageText(f[i]));
  const std::wstring link = v[0] + L"\\" + v[1] + L".lnk";
  platform::ShellLinkData d;
  d.target = v[2];
  d.description = v[3];
  d.arguments = v[4];
  d.iconPath = v[6];
  // An icon index that does not parse becomes 0.
  d.iconIndex = ParseInt32Or(PickLanguageText(f[7]), 0);
  d.showCommand = ShowCommandOf(f[8]);

  // The updater checks for a new version first and then starts the program.
  const std::wstring updater = s.InstallDir + L"\\Updater.exe";
  if (SetupBool(L"Updater") && SetupBool(L"CheckUpdateOnLaunch") && EqualsNoCase(d.target, s.MainExe) &&
      platform::FileExists(ExtendedPath(updater))) {
    // Example: target "C:\App\app.exe" becomes the updater with arguments /L "C:\App\app.exe"; the
    // record's own arguments are dropped and the icon stays the program's.
    d.iconPath = d.target;
    d.arguments = L"/L \"" + d.target + L"\"";
    d.target = updater;
  }

  // Each folder made is added to the uninstall folder list only when an uninstaller is made.
  const auto failed = CreateJournaledFolders(link, [&](const std::wstring& folder) {
    if (s.CreateUninstaller) AddToUninstallList(uninstall::kFolders, {folder});
  });
  // A shortcut that cannot be made is told but does not mark the run.
  if (failed) {
    LogFailure(L"Error creating directory: " + *failed, FailureCause());
    ShowActionError(FormatAndExpand(LangText(L"Messages", 13), *failed));
    return;
  }

  // Checked after the updater swap, so this is the updater's existence when it took the target's
  // place.
  const bool targetExists = platform::FileExists(ExtendedPath(d.target));
  d.workingDirectory = v[5];
  // An empty working directory defaults to the target's folder only when the target exists.
  if (d.workingDirectory.empty() && targetExists) d.workingDirectory = FolderPart(d.target);
  if (!platform::CreateShellLink(ExtendedPath(link), d)) {
    LogFailure(L"Error creating shortcut: " + link, FailureCause());
    ShowActionError(FormatAndExpand(LangText(L"Messages", 16), link));
    return;
  }
  // Recorded only after the link was written, so a failed link never reaches the file list.
  if (s.CreateUninstaller) AddToUninstallList(uninstall::kFiles, {link});

  // Compared case-insensitively. -shortcutadminreg goes straight to the registry; otherwise the
  // registry is the fallback only when the link flag fails and the target exists.
  if (ToUpperAscii(f[9]) == L"YES") {
    if (Switch(L"-shortcutadminreg")) WriteCompatibilityEntry(d.target);
    else if (!MarkRunAsAdministrator(ExtendedPath(link)) && targetExists) WriteCompatibilityEntry(d.target);
  }
}

}  // namespace ek
