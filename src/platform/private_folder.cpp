#include "platform/private_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <utility>
#include <vector>

#include "platform/handles.h"

namespace ek::platform {
namespace {

// Every right that changes the folder, what is in it or who may use it.
// Generic rights count too: entries to be inherited carry them unmapped.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                               FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                               MAXIMUM_ALLOWED;

struct LocalFreeTraits {
  [[nodiscard]] static void* Invalid() noexcept { return nullptr; }
  static void Close(void* p) noexcept { ::LocalFree(p); }
};
using UniqueLocal = UniqueResource<void*, LocalFreeTraits>;

bool IsTrustedAccount(PSID sid, PSID user) {
  return ::EqualSid(sid, user) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Entries that stand for whoever creates a file or owns the folder, never
// for an account of their own.
bool IsCreatorOrOwner(PSID sid) {
  return ::IsWellKnownSid(sid, WinCreatorOwnerSid) || ::IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

bool IsDenyEntry(BYTE type) {
  return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
         type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

std::vector<BYTE> UserSidBytes() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  UniqueHandle token(raw);
  DWORD len = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &len);
  std::vector<BYTE> buf(len);
  if (!len || !::GetTokenInformation(token.get(), TokenUser, buf.data(), len, &len)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  std::vector<BYTE> out(::GetLengthSid(sid));
  if (!::CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return {};
  return out;
}

}  // namespace

const wchar_t* FolderTrustText(FolderTrust trust) {
  switch (trust) {
    case FolderTrust::Private: return L"private";
    case FolderTrust::ForeignOwner: return L"owned by another account";
    case FolderTrust::OpenToAll: return L"without an access list";
    case FolderTrust::OthersMayWrite: return L"writable by other accounts";
    case FolderTrust::NotAFolder: return L"not a folder";
    case FolderTrust::Unreadable: return L"its security cannot be read";
  }
  return L"";
}

std::wstring CurrentUserSid() {
  std::vector<BYTE> sid = UserSidBytes();
  LPWSTR text = nullptr;
  if (sid.empty() || !::ConvertSidToStringSidW(sid.data(), &text)) return {};
  UniqueLocal owner(text);
  return text;
}

FolderTrust JudgeFolderSecurity(const void* descriptor, const void* userSid, bool trustOwner) {
  auto* sd = const_cast<PSECURITY_DESCRIPTOR>(descriptor);
  PSID user = const_cast<PSID>(userSid);
  if (!sd || !user || !::IsValidSecurityDescriptor(sd) || !::IsValidSid(user)) return FolderTrust::Unreadable;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner) return FolderTrust::Unreadable;
  if (!trustOwner && !IsTrustedAccount(owner, user)) return FolderTrust::ForeignOwner;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted)) return FolderTrust::Unreadable;
  if (!present || !dacl) return FolderTrust::OpenToAll;
  ACL_SIZE_INFORMATION info{};
  if (!::GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) return FolderTrust::Unreadable;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(dacl, i, &raw)) return FolderTrust::Unreadable;
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    if (IsDenyEntry(header->AceType)) continue;
    // Every kind of entry keeps its rights right after the header.
    const ACCESS_MASK rights = static_cast<const ACCESS_ALLOWED_ACE*>(raw)->Mask;
    if ((rights & kWriteRights) == 0) continue;
    // Only the plain kinds name their account at a fixed place; an allowing
    // entry of any other kind that grants writing is not taken on trust.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
      return FolderTrust::OthersMayWrite;
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(raw)->SidStart;
    if (IsCreatorOrOwner(sid) || IsTrustedAccount(sid, user) || (trustOwner && ::EqualSid(sid, owner))) continue;
    return FolderTrust::OthersMayWrite;
  }
  return FolderTrust::Private;
}

HeldFolder::~HeldFolder() { Release(); }

void HeldFolder::Release() {
  // Closed here, once: a held folder's handle is never INVALID_HANDLE_VALUE.
  UniqueHandle held(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
}

FolderTrust HeldFolder::Open(const std::wstring& path, bool trustOwner) {
  Release();
  // Others may go on reading and writing in it, but not rename or remove it.
  UniqueFile folder(::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  if (!folder) return FolderTrust::NotAFolder;
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!::GetFileInformationByHandle(folder.get(), &fi)) return FolderTrust::Unreadable;
  if (!(fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return FolderTrust::NotAFolder;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return FolderTrust::Unreadable;
  UniqueLocal descriptor(sd);
  const std::vector<BYTE> user = UserSidBytes();
  if (user.empty()) return FolderTrust::Unreadable;
  const FolderTrust trust = JudgeFolderSecurity(sd, user.data(), trustOwner);
  if (trust == FolderTrust::Private) handle_ = folder.release();
  return trust;
}

bool CreatePrivateFolder(const std::wstring& path) {
  const std::wstring user = CurrentUserSid();
  if (user.empty()) return false;
  // Protected: nothing is inherited from the folder above, which may let
  // every user in.
  const std::wstring sddl =
      L"O:" + user + L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
    return false;
  UniqueLocal descriptor(sd);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  return ::CreateDirectoryW(path.c_str(), &sa) != 0;
}

}  // namespace ek::platform
