// The file stage: every [Files] record copied out of the data archive, with
// overwrite modes, component exclusions, in-use handling and error dialogs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ek {

class Installation;

// Opens the copy of the data archive and installs every file of it; ends
// the installation (InstallationEnd) when the archive is unusable, when the
// user cancels or aborts, or when a silent run cannot write a file.
void InstallFiles(Installation& installation);
// Whether newFile is to replace installedFile: by version resources when both
// have one, otherwise by the archive entry's time against the file's.
bool IsNewerFile(const std::wstring& newFile, const std::wstring& installedFile, std::optional<uint64_t> entryTime);
// Empties the [Others] records that name the path (in memory).
void DropOthersEntries(const std::wstring& path);

}  // namespace ek
