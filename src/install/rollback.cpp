#include "install/rollback.h"

#include "actions/process_launch.h"
#include "base/result.h"
#include "config/utilities.h"
#include "core/failure_report.h"
#include "core/setup_log.h"
#include "core/setup_state.h"
#include "core/uninstall_journal.h"
#include "install/data_archive.h"
#include "install/install_journal.h"
#include "install/installation.h"
#include "install/uninstall_info.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace ek {
namespace {

// The uninstaller of the package, unpacked into the temporary folder: from
// the archive still open when the file stage ended, else from the copy of
// the archive when none is there yet. Without one the roll-back does not
// start; the abort goes on.
void UnpackUninstaller(Installation& installation, const std::wstring& dest) {
  const int index = SetupInt(L"UninstallIndex", -1);
  if (index == -1) return;
  if (!installation.archive.IsOpen()) {
    if (platform::FileExists(dest) || !installation.archive.Open(DataArchivePath())) return;
  }
  if (const ZipEntry* e = installation.archive.Entry(static_cast<size_t>(index)))
    Ignore(ExtractEntryTo(installation.archive, *e, dest));
}

}  // namespace

void RollBackInstallation(Installation& installation) {
  auto& s = State();
  const std::wstring uninstaller = s.SetupTempDir + L"\\Uninstall.exe";
  UnpackUninstaller(installation, uninstaller);
  installation.CloseFileStage();
  s.SetupConfig.reset();
  s.LanguageTexts.reset();
  if (s.UninstallIni && !WriteInstallationInformation(installation.TempInfoPath()))
    LogFailure(L"Unable to write file: " + installation.TempInfoPath(), FailureCause());
  DropUninstallInformation();
  // Gone before the roll-back, so that the folders it marked can go too.
  RemoveInstallationMark();
  if (!s.UpdateMode && platform::FileExists(uninstaller))
    RunProcess(nullptr, uninstaller, L"/T /S /R", platform::kSwShowNormal, true, false, true);
  // Rolled back, or an update left as it is: nothing for a later run to finish.
  EndInstallJournal();
  s.HadErrors = true;
}

void AbandonInstallation(Installation& installation) {
  installation.CloseFileStage();
  EndInstallJournal();  // nothing has been installed
  ReleaseDocuments();
  DropUninstallInformation();
}

}  // namespace ek
