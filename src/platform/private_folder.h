// Folders that only trusted accounts can write. A setup deployed as SYSTEM
// works in the Windows temporary folder, where every user may create
// folders and files, and any program of the user can write the user's own
// temporary folder: a setup reads back from such a place only what lies in a
// folder that nobody but the current user, SYSTEM and the administrators
// can write. It makes its own folders that way.
#pragma once

#include <string>

namespace ek::platform {

enum class FolderTrust {
  Private,         // owned by a trusted account, writable by trusted accounts only
  ForeignOwner,    // owned by another account, which may change its access list at will
  OpenToAll,       // no access list: everyone may do everything
  OthersMayWrite,  // an entry lets another account write, delete or change it
  NotAFolder,      // missing, a file, or a link to another place
  Unreadable,      // its security could not be read
};
// The reason in the words of the log ("owned by another account", ...).
[[nodiscard]] const wchar_t* FolderTrustText(FolderTrust trust);

// The current user's SID in its text form ("S-1-5-21-..."); empty on failure.
[[nodiscard]] std::wstring CurrentUserSid();

// Judges a folder's security descriptor (in the form Windows stores it) for
// a process of the user `userSid` (a binary SID). Trusted are that user,
// SYSTEM and the administrators; with `trustOwner`, also whoever owns the
// folder: a folder handed over by the user who started this program.
// Entries that only deny, and entries for the creator of a future file or
// folder, do not count; an entry that would be inherited by the files in it
// counts like one on the folder itself.
[[nodiscard]] FolderTrust JudgeFolderSecurity(const void* descriptor, const void* userSid, bool trustOwner = false);

// A folder held open while it is read and judged: as long as it is held it
// cannot be renamed, replaced or removed, so what is read from it below its
// path comes from the folder that was judged. A link (junction or symbolic
// link) is not followed: it is NotAFolder.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  [[nodiscard]] FolderTrust Open(const std::wstring& path, bool trustOwner = false);
  // Lets go of it, so that it can be removed.
  void Release();

 private:
  void* handle_ = nullptr;
};

// Creates a folder owned by the current user that only the user, SYSTEM and
// the administrators may open, its files and subfolders included. False
// when anything (a folder of someone else's too) is there already or it
// cannot be made.
[[nodiscard]] bool CreatePrivateFolder(const std::wstring& path);

}  // namespace ek::platform
