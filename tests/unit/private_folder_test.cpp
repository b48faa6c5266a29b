// Whether a folder is beyond the reach of other accounts: the owner and
// access-list rules on security descriptors built here (Wine keeps no access
// lists of its own on disk), and the folders that the setup makes for itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <string>

#include "base/result.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "platform/private_folder.h"
#include "setup_fixture.h"

using namespace ek;
using platform::FolderTrust;

namespace {

// A descriptor from its text form; "{ME}" is the current user.
class Descriptor {
 public:
  // Replaces each "{ME}" with the current user's SID text, searching again from the start after
  // every replacement. The loop ends because the SID text contains no braces. The finished string
  // is then converted with SDDL revision 1, and ok_ keeps whether that succeeded. Callers check
  // ok() before passing get() to the code under test.
  explicit Descriptor(std::wstring sddl) {
    const std::wstring me = platform::CurrentUserSid();
    for (size_t at = sddl.find(L"{ME}"); at != std::wstring::npos; at = sddl.find(L"{ME}"))
      sddl.replace(at, 4, me);
    ok_ = ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd_, nullptr);
  }
  // The conversion allocates the descriptor with LocalAlloc, so it is released with LocalFree.
  ~Descriptor() { ::LocalFree(sd_); }
  // Copies are deleted because two copies would both free the same block.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  bool ok() const { return ok_; }
  const void* get() const { return sd_; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  bool ok_ = false;
};

// Holds a binary SID converted from its text form, with the same LocalFree ownership and no
// copying as Descriptor.
struct Sid {
  explicit Sid(const std::wstring& text) { ::ConvertStringSidToSidW(text.c_str(), &sid); }
  ~Sid() { ::LocalFree(sid); }
  Sid(const Sid&) = delete;
  Sid& operator=(const Sid&) = delete;
  PSID sid = nullptr;
};

// Serves as an owner or grantee that is not the current user, so that foreign ownership and other
// writers can be built.
constexpr const wchar_t* kOther = L"S-1-5-21-1111-2222-3333-1001";  // another user of the machine

// Each case is an SDDL text and the verdict expected for the current user. "O:{ME}" without a "D:"
// part gives a null DACL, which is judged OpenToAll. "D:P" gives an empty DACL, which admits
// nobody and so is Private. A "P" after "D:" protects the list from inheritance. A deny entry does
// not make a folder writable by others.
TEST(PrivateFolder, OwnerAndAccessListRules) {
  ASSERT_FALSE(platform::CurrentUserSid().empty());
  const std::wstring other = kOther;
  struct Case {
    const wchar_t* what;
    std::wstring sddl;
    FolderTrust expected;
    // Only the two hand-over cases set this. It lets the foreign owner count as allowed, while a
    // third user who may write still fails the check.
    bool trustOwner = false;
  } cases[] = {
      {L"the setup's own folder", L"O:{ME}D:P(A;OICI;FA;;;{ME})(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", FolderTrust::Private},
      {L"a user's temporary folder", L"O:{ME}D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;{ME})", FolderTrust::Private},
      {L"owned by SYSTEM", L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", FolderTrust::Private},
      {L"owned by the administrators", L"O:BAD:(A;OICI;FA;;;BA)", FolderTrust::Private},
      {L"everyone may read and list", L"O:{ME}D:(A;OICI;FA;;;{ME})(A;OICI;0x1200a9;;;WD)", FolderTrust::Private},
      {L"creator owner may do all to what it makes", L"O:{ME}D:(A;OICI;FA;;;{ME})(A;OICIIO;GA;;;CO)",
       FolderTrust::Private},
      {L"everyone is denied writing", L"O:{ME}D:(D;OICI;FW;;;WD)(A;OICI;FA;;;{ME})", FolderTrust::Private},
      {L"owned by another user", L"O:" + other + L"D:(A;OICI;FA;;;{ME})", FolderTrust::ForeignOwner},
      {L"owned by another user who grants nobody else",
       L"O:" + other + L"D:P(A;OICI;FA;;;" + other + L")(A;OICI;FA;;;SY)", FolderTrust::ForeignOwner},
      {L"no access list", L"O:{ME}", FolderTrust::OpenToAll},
      {L"an empty access list lets nobody in", L"O:{ME}D:P", FolderTrust::Private},
      {L"everyone may write", L"O:{ME}D:(A;OICI;FA;;;{ME})(A;OICI;FW;;;WD)", FolderTrust::OthersMayWrite},
      {L"users may add folders (the Windows temporary folder)",
       L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x100026;;;BU)", FolderTrust::OthersMayWrite},
      {L"authenticated users may delete", L"O:{ME}D:(A;OICI;FA;;;{ME})(A;;SD;;;AU)", FolderTrust::OthersMayWrite},
      {L"another user may change the access list", L"O:{ME}D:(A;OICI;FA;;;{ME})(A;;WD;;;" + other + L")",
       FolderTrust::OthersMayWrite},
      {L"files made in it would be writable by everyone", L"O:{ME}D:(A;OICI;FA;;;{ME})(A;OIIO;GW;;;WD)",
       FolderTrust::OthersMayWrite},
      // Handed over by the user who started the setup: that user may write.
      {L"a handed-over folder of another user", L"O:" + other + L"D:P(A;OICI;FA;;;" + other + L")(A;OICI;FA;;;SY)",
       FolderTrust::Private, true},
      {L"a handed-over folder that a third user may write",
       L"O:" + other + L"D:(A;OICI;FA;;;" + other + L")(A;OICI;FA;;;S-1-5-21-1111-2222-3333-1002)",
       FolderTrust::OthersMayWrite, true},
  };
  // The current user is converted once and used as the account every descriptor is judged for.
  const Sid me(platform::CurrentUserSid());
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.what));
    const Descriptor d(c.sddl);
    ASSERT_TRUE(d.ok());
    // On failure, the message shows the text form of the verdict actually returned, which is
    // computed again for the message.
    EXPECT_EQ(platform::JudgeFolderSecurity(d.get(), me.sid, c.trustOwner), c.expected)
        << WideToUtf8(platform::FolderTrustText(platform::JudgeFolderSecurity(d.get(), me.sid, c.trustOwner)));
  }
  // A null descriptor cannot be read and is judged Unreadable, here with the default for the owner
  // flag.
  EXPECT_EQ(platform::JudgeFolderSecurity(nullptr, me.sid), FolderTrust::Unreadable);
}

// Entries whose account is not at the plain place (object entries, made by
// hand: Wine reads no such text form) are not trusted with writing.
TEST(PrivateFolder, AnObjectEntryThatGrantsWritingIsNotTrusted) {
  // S-1-1-0 is the well-known Everyone SID, which the hand-built object entry grants rights to.
  const Sid me(platform::CurrentUserSid()), everyone(L"S-1-1-0");
  // Two passes are made. Read-only rights for Everyone must still be Private, and generic write
  // must be OthersMayWrite.
  for (const DWORD rights : {DWORD{FILE_GENERIC_READ}, DWORD{FILE_GENERIC_WRITE}}) {
    // ACL headers need DWORD alignment. 512 bytes holds the header plus the two entries added
    // here.
    alignas(DWORD) BYTE acl[512];
    ASSERT_TRUE(::InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION_DS));
    // The first entry is an ordinary allow entry giving the current user full access.
    ASSERT_TRUE(::AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, FILE_ALL_ACCESS, me.sid));
    // Header, rights, flags (no object types), then the account.
    alignas(DWORD) BYTE ace[64] = {};
    const DWORD sidLength = ::GetLengthSid(everyone.sid);
    auto* header = reinterpret_cast<ACE_HEADER*>(ace);
    header->AceType = ACCESS_ALLOWED_OBJECT_ACE_TYPE;
    // The layout is header, mask, flags, then the SID, so the size is 4 + 4 + 4 + 12 = 24 bytes
    // for the 12-byte Everyone SID. The flags DWORD stays zero because the buffer is zero-filled,
    // so no object-type GUIDs follow.
    header->AceSize = static_cast<WORD>(sizeof(ACE_HEADER) + 2 * sizeof(DWORD) + sidLength);
    // The access mask sits directly after the 4-byte header.
    std::memcpy(ace + sizeof(ACE_HEADER), &rights, sizeof rights);
    // The SID starts after the mask and the zero flags word.
    ASSERT_TRUE(::CopySid(sidLength, ace + sizeof(ACE_HEADER) + 2 * sizeof(DWORD), everyone.sid));
    // MAXDWORD as the start index appends the entry at the end. Object entries need the
    // ACL_REVISION_DS revision.
    ASSERT_TRUE(::AddAce(reinterpret_cast<PACL>(acl), ACL_REVISION_DS, MAXDWORD, ace, header->AceSize));
    // An absolute descriptor that points at me.sid and the stack ACL, so both must outlive the
    // judging call.
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&sd, me.sid, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl), FALSE));
    // Only the written-rights pass may be reported as writable by others.
    EXPECT_EQ(platform::JudgeFolderSecurity(&sd, me.sid),
              rights == FILE_GENERIC_READ ? FolderTrust::Private : FolderTrust::OthersMayWrite);
  }
}

// Making a folder fails when the name is already taken. A folder the setup made is Private. Both a
// plain file and a path that no longer exists report NotAFolder.
TEST(PrivateFolder, TheSetupMakesItsFolderAfresh) {
  test::ScratchFolder scratch(L"private");
  const std::wstring folder = scratch.path() + L"\\EKTMP0";
  ASSERT_TRUE(platform::CreatePrivateFolder(folder));
  // A name that is taken, by a folder of anyone's, is never used.
  EXPECT_FALSE(platform::CreatePrivateFolder(folder));
  EXPECT_EQ(platform::HeldFolder().Open(folder), FolderTrust::Private);
  EXPECT_TRUE(platform::RemoveDirectoryAt(folder));
  // Written with the default UTF-8-with-BOM encoding. Only its being a file matters here.
  const std::wstring file = scratch.Write(L"file.txt", L"x");
  EXPECT_EQ(platform::HeldFolder().Open(file), FolderTrust::NotAFolder);
  EXPECT_EQ(platform::HeldFolder().Open(folder), FolderTrust::NotAFolder);  // gone
}

}  // namespace
