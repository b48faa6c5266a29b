// The uninstall information file: what the product is and how the
// uninstaller behaves. The lists of what the installation created or changed
// are kept by the uninstall journal.
#pragma once

#include "core/uninstall_journal.h"

namespace ek {

// The product, installation, uninstaller and updater keys, and the
// [Messages] / [Updater] texts.
void WriteUninstallGeneralKeys();
// The final place of the information file: InstallDir\<UninstallFile>.ini.
std::wstring InstalledInfoFilePath();
// The product's key as the information file records it.
std::wstring InformationFileGuid();
// Writes an information file (UTF-8 with its mark) piece by piece, after a
// header text when one is given: a large one is not held twice in memory.
[[nodiscard]] bool WriteInformationFile(const std::wstring& path, const IniDocument& info, std::wstring_view header = {});
// The same for this installation's information file as it stands, with the
// entries of its file list that wait on disk.
[[nodiscard]] bool WriteInstallationInformation(const std::wstring& path);

}  // namespace ek
