/*
 * Fills the setup's in-memory uninstall information document with its general keys and writes
 * information files to disk in UTF-8. WriteUninstallGeneralKeys does nothing until
 * State().UninstallIni exists. It reads the setup's settings, switches and language texts and
 * overwrites or deletes keys, so a later call brings the document up to date. The two writers
 * stream text piece by piece through one writer: failing to create or close the file fails both.
 * The installation's writer also fails when its serialization was not whole.
 */
#include "install/uninstall_info.h"

#include "core/setup_state.h"
#include "core/uninstall_journal.h"
#include "config/language.h"
#include "base/record_list.h"
#include "base/text.h"
#include "base/uninstall_entries.h"
#include "config/variables.h"
#include "platform/file_system.h"

namespace ek {

namespace {

namespace key = uninstall::key;

// Exact, case-insensitive matches only: "C:\Program Files\App" is not a system folder.
bool IsSystemFolder(const std::wstring& dir) {
  const wchar_t* const kFixed[] = {L"C:", L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\Program Files",
                                   L"C:\\Program Files (x86)"};
  for (const wchar_t* f : kFixed)
    if (EqualsNoCase(dir, f)) return true;
  return EqualsNoCase(dir, GetConstant(21)) || EqualsNoCase(dir, GetConstant(22));
}

}  // namespace

// Results of the single writes are not checked; only creating and closing the file decide the
// result.
bool WriteInformationFile(const std::wstring& path, const IniDocument& info, std::wstring_view header) {
  platform::Utf8FileWriter out;
  if (!out.Create(path, true)) return false;
  out.Write(header);
  info.SerializeTo([&](std::wstring_view piece) { out.Write(piece); });
  return out.Close();
}

bool WriteInstallationInformation(const std::wstring& path) {
  platform::Utf8FileWriter out;
  if (!out.Create(path, true)) return false;
  // out.Close() is evaluated first, so the file is closed even when the serialization stopped
  // short.
  const bool whole = SerializeUninstallInformation([&](std::wstring_view piece) { out.Write(piece); });
  return out.Close() && whole;
}

// The GUID setting goes through language choice and then variable expansion.
std::wstring InformationFileGuid() { return ExpandVariables(PickLanguageText(SetupString(L"GUID"))); }

void WriteUninstallGeneralKeys() {
  auto& s = State();
  if (!s.UninstallIni) return;
  IniDocument& u = *s.UninstallIni;
  const std::wstring_view G = uninstall::kGeneral;
  // With both UpgradeMode and CheckNoUpdate set, name, edition, version and the message texts keep
  // what the document already holds; the keys below are rewritten each call.
  const bool keepProduct = SetupBool(L"UpgradeMode") && SetupBool(L"CheckNoUpdate");
  if (!keepProduct) {
    u.WriteString(G, key::kAppName, GetConstant(1));
    if (!Switch(L"-noappedition")) u.WriteString(G, L"AppEdition", ExpandVariables(PickLanguageText(SetupString(L"AppEdition"))));
    u.WriteString(G, key::kAppVersion, GetConstant(2));
    // Texts keep their line breaks as "%n" (the uninstaller resolves it).
    for (int i = 0; i <= 10; ++i)
      u.WriteString(uninstall::kMessages, ToText(i), uninstall::MessageLine(ExpandVariables(LangText(L"Uninstall", i))));
    if (SetupBool(L"Updater"))
      for (int i = 0; i <= 33; ++i)
        u.WriteString(uninstall::kUpdater, ToText(i), uninstall::MessageLine(ExpandVariables(LangText(L"Updater", i))));
  }
  u.WriteString(G, key::kGuid, InformationFileGuid());
  u.WriteBool(G, L"AllUsers", s.AllUsers);
  u.WriteBool(G, L"Admin", s.IsAdmin);
  u.WriteBool(G, key::kX64, s.Is64BitEngine);
  u.WriteString(G, key::kInstallDir, s.InstallDir);
  // In update mode the kMainExecutable key is removed; kMainExe is written only when MainExe is
  // not empty, so an empty one leaves any earlier value.
  if (s.UpdateMode) u.DeleteKey(G, key::kMainExecutable);
  if (!s.MainExe.empty()) u.WriteString(G, key::kMainExe, s.MainExe);
  bool programGroup = false;
  // The loop stops at the first Shortcuts record containing "PROGRAMGROUP>"; without one the
  // program group key is not written.
  const size_t shortcuts = RecordCount(Config(), L"Shortcuts");
  for (size_t i = 0; i < shortcuts && !programGroup; ++i)
    programGroup = ContainsNoCase(ReadRecord(Config(), L"Shortcuts", i), L"PROGRAMGROUP>");
  if (programGroup) u.WriteString(G, key::kProgramGroupDir, s.ProgramGroup);

  if (s.CreateUninstaller) {
    // "1" when the setup runs silently with -silentuninst, else the SilentUninstall setting as
    // text.
    u.WriteString(G, key::kSilentMode,
                  (s.Silent && Switch(L"-silentuninst")) ? L"1" : BoolText(SetupBool(L"SilentUninstall")));
    // A system folder as InstallDir always gives false, whatever UninstallFull says.
    u.WriteBool(G, key::kUninstallFull, IsSystemFolder(s.InstallDir) ? false : SetupBool(L"UninstallFull"));
    u.WriteBool(G, uninstall::key::kUninstallRestart, SetupBool(L"UninstallRestart"));
    // A disabled command or URL is written as an empty string, which overwrites an earlier value.
    u.WriteString(G, key::kUninstallSettingsCommand,
                  SetupBool(L"UninstallSettings") ? ExpandVariables(SetupString(L"UninstallSettingsCommand")) : L"");
    u.WriteString(G, key::kUninstallUrl,
                  SetupBool(L"VisitUninstallPage") ? ExpandVariables(PickLanguageText(SetupString(L"UninstallURL"))) : L"");
    u.WriteBool(G, key::kCloseMainExe, SetupBool(L"CloseMainExe"));
    // When closing an app is off, only kCloseApp is deleted; its name and force keys stay as they
    // were.
    if (SetupBool(L"UninstallCloseApp")) {
      u.WriteString(G, key::kCloseApp, ExpandVariables(SetupString(L"UninstallCloseAppFile")));
      u.WriteString(G, key::kCloseAppName, ExpandVariables(SetupString(L"UninstallCloseAppText")));
      u.WriteBool(G, key::kForceCloseApp, SetupBool(L"UninstallForceCloseApp"));
    } else {
      u.DeleteKey(G, key::kCloseApp);
    }
    u.WriteBool(G, key::kNoCmdIfSilent, Switch(L"-nocmdifsilent"));
    u.WriteBool(G, key::kNoCmdIfReinstall, Switch(L"-nocmdifreinstall"));
    u.WriteBool(G, key::kCmdNoHideIfSilent, Switch(L"-cmdnohideifsilent"));
    const struct {
      std::wstring_view key;
      const wchar_t* sw;
    } kFlags[] = {{key::kDontAskUninstall, L"-dontaskuninstall"},
                  {key::kDontAskOnReinstall, L"-dontaskonreinstall"},
                  {key::kDontInformOnReinstall, L"-dontinformonreinstall"}};
    // A present switch writes "1"; an absent one deletes the key, so an earlier "1" does not
    // survive.
    for (const auto& f : kFlags) {
      if (Switch(f.sw)) u.WriteString(G, f.key, L"1");
      else u.DeleteKey(G, f.key);
    }
    // AltMethod is only ever written, never deleted.
    if (Switch(L"-unaltmethod")) u.WriteString(G, L"AltMethod", L"1");
  }

  if (SetupBool(L"Updater")) {
    u.WriteString(G, L"UpdateURL", ExpandVariables(SetupString(L"UpdateURL")));
    u.WriteInteger(G, L"GetVerFrom", SetupInt(L"GetVerFrom", 0));
    // The keys below are written only when both Updater and TreviskUpdater are set.
    if (SetupBool(L"TreviskUpdater")) {
      u.WriteString(G, L"TreviskUpdater", L"1");
      u.WriteBool(G, L"CheckUpdaterTitle", SetupBool(L"CheckUpdaterTitle"));
      u.WriteBool(G, L"AllowChangeUpdate", SetupBool(L"AllowChangeUpdate"));
      u.WriteInteger(G, L"UpdateMethod", SetupInt(L"UpdateMethod", 0));
      u.WriteBool(G, L"CheckUseDownloader", SetupBool(L"CheckUseDownloader"));
      const bool autoCheck = SetupBool(L"AutoCheckUpdate");
      u.WriteBool(G, L"AutoCheckUpdate", autoCheck);
      // The frequency is 0 when automatic checks are off, and -1 when they are on but no frequency
      // is set.
      u.WriteInteger(G, L"UpdateFrequency", autoCheck ? SetupInt(L"UpdateFrequency", -1) : 0);
      // AutoSilentUpdate and CheckUpdateOnLaunch are written only when set and never cleared, like
      // UpdaterParameters when the setting is empty.
      if (autoCheck && SetupBool(L"AutoSilentUpdate")) u.WriteString(G, L"AutoSilentUpdate", L"1");
      if (SetupBool(L"CheckUpdateOnLaunch")) u.WriteString(G, L"CheckUpdateOnLaunch", L"1");
      const bool smart = SetupBool(L"CheckSmartNotification");
      u.WriteBool(G, L"CheckSmartNotification", smart);
      if (smart) u.WriteInteger(G, L"UpdateSmartMethod", SetupInt(L"UpdateSmartMethod", 0));
      u.WriteString(G, L"CheckUpdaterParam", ExpandVariables(SetupString(L"CheckUpdaterParam")));
      const std::wstring params = SetupString(L"UpdaterParameters");
      if (!params.empty()) u.WriteString(G, L"UpdaterParameters", ExpandVariables(params));
    }
  }
}

std::wstring InstalledInfoFilePath() {
  const auto& s = State();
  // The folder is InstallDir; the name is UninstallFile with its extension changed to ".ini".
  return s.InstallDir + L"\\" + ChangeExtension(s.UninstallFile, L".ini");
}

}  // namespace ek
