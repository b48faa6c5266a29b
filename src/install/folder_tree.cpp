/*
 * Makes the missing folders of a path one level at a time, after its drive or server part, and
 * lets callers act on each folder just before and after it is made.
 */
#include "install/folder_tree.h"

#include "config/utilities.h"
#include "platform/file_system.h"

namespace ek {

size_t FolderScanStart(const std::wstring& path) {
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    const size_t p = path.find(L'\\', 2);
    return p == std::wstring::npos ? path.size() : p + 1;
  }
  // Any other path is taken to begin with a drive and its root, such as "C:\", which is three
  // characters long.
  return 3;
}

std::optional<std::wstring> CreateMissingFolders(const std::wstring& path, size_t start,
                                                 const std::function<void(const std::wstring&)>& ahead,
                                                 const std::function<void(const std::wstring&)>& created) {
  // Each backslash ends a folder level, so "C:\a\b\f.txt" gives "C:\a" and then "C:\a\b". The last
  // part has no backslash after it, so it is never made.
  for (size_t p = start; p < path.size(); ++p) {
    if (path[p] != L'\\') continue;
    const std::wstring folder = path.substr(0, p);
    if (folder.empty() || platform::DirectoryExists(ExtendedPath(folder))) continue;
    if (ahead) ahead(folder);
    if (!platform::CreateDirectoryOne(ExtendedPath(folder))) return folder;
    if (created) created(folder);
  }
  return std::nullopt;
}

}  // namespace ek
