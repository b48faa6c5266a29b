// The entries of the uninstall information file: what the setup writes is
// read back unchanged, the written forms stay those that installed
// uninstallers know, and what a damaged or hostile file holds is refused
// before the uninstaller acts on it. Also the [Files] records that the
// builder writes and the file stage reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_record.h"
#include "base/path_rules.h"
#include "base/uninstall_entries.h"

namespace ek::uninstall {
namespace {

using Kind = EnvironmentEntry::Kind;

// IsSafePath accepts only a drive-letter or UNC path with no dot, empty or stream component,
// wildcard, control character or device name, the last even with an extension; IsSafeFolder
// accepts the same cases except a drive root or share root.
TEST(UninstallPaths, OnlyPlainAbsolutePathsAreAccepted) {
  struct Case {
    const wchar_t* path;
    bool file, folder;
  } cases[] = {
      {L"C:\\Program Files\\App\\a.txt", true, true},
      {L"c:\\a\\", true, true},
      {L"C:/App/x", true, true},
      {L"\\\\server\\share\\App", true, true},
      {L"C:\\", true, false},                  // a drive root is never a folder to remove
      {L"\\\\server\\share", true, false},     // nor the root of a share
      {L"", false, false},
      {L"App\\a.txt", false, false},           // relative
      {L"\\App\\a.txt", false, false},         // relative to the current drive
      {L"C:App", false, false},
      {L"C:\\App\\..\\Windows", false, false},
      {L"C:\\App\\.\\a", false, false},
      {L"C:/App/../Windows", false, false},
      {L"C:\\App\\..", false, false},
      {L"C:\\App\\...", false, false},         // shortened by Windows to another name
      {L"C:\\App\\a. ", false, false},
      {L"C:\\App\\\\a", false, false},         // empty component
      {L"C:\\App\\a.txt:stream", false, false},
      {L"C:\\App\\*.txt", false, false},
      {L"\\\\?\\C:\\App", false, false},       // device and extended forms
      {L"\\\\.\\C:\\App", false, false},
      {L"\\\\server", false, false},
      {L"C:\\App\\a\tb", false, false},
      {L"C:\\App\\CON", false, false},         // device names, also with an extension
      {L"C:\\App\\aux.txt", false, false},
      {L"C:\\App\\LPT1\\x.txt", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSafePath(c.path), c.file) << c.path;
    EXPECT_EQ(IsSafeFolder(c.path), c.folder) << c.path;
  }
  // IsBelow ignores case and needs whole components to match (C:\Apple is not below C:\App), and
  // it is strict, so a folder is not below itself.
  EXPECT_TRUE(IsBelow(L"C:\\App\\Sub\\x.exe", L"c:\\app"));
  EXPECT_FALSE(IsBelow(L"C:\\Apple\\x.exe", L"C:\\App"));
  EXPECT_FALSE(IsBelow(L"C:\\App", L"C:\\App"));
  // PathDepth counts the components after the root, and the root of a UNC path is the share:
  // C:\a\b gives 2 while \\srv\share\a gives 1.
  EXPECT_EQ(PathDepth(L"C:\\a\\b"), 2u);
  EXPECT_EQ(PathDepth(L"\\\\srv\\share\\a"), 1u);
}

// A destination written with "." or ".." is the path Windows makes of it:
// folded once, then judged like any other; climbing above the root stays
// refused.
TEST(UninstallPaths, DotsAreFoldedAsWindowsFoldsThem) {
  // FoldDots drops each "." and lets each ".." remove the component before it; it returns nothing
  // when a ".." would climb above the root, and for the relative last case. In the third case the
  // unchanged "C:/App" keeps its slash, while the rejoined rest uses backslashes and keeps the
  // trailing one.
  struct Case {
    const wchar_t* written;
    const wchar_t* folded;  // nullptr: refused
  } cases[] = {
      {L"C:\\App\\app\\..\\shared\\s.txt", L"C:\\App\\shared\\s.txt"},
      {L"C:\\App\\.\\top.txt", L"C:\\App\\top.txt"},
      {L"C:/App/./a/../b/", L"C:/App\\b\\"},
      {L"\\\\srv\\share\\a\\..\\b", L"\\\\srv\\share\\b"},
      {L"C:\\App\\..", L"C:\\"},
      {L"C:\\App\\plain.txt", L"C:\\App\\plain.txt"},
      {L"C:\\..\\Windows", nullptr},
      {L"C:\\App\\..\\..\\x", nullptr},
      {L"App\\..\\x", nullptr},
  };
  for (const auto& c : cases) {
    const auto folded = FoldDots(c.written);
    ASSERT_EQ(folded.has_value(), c.folded != nullptr) << c.written;
    if (c.folded) {
      EXPECT_EQ(*folded, c.folded) << c.written;
    }
  }
  // The entries of an information file fold the same way; what stays unsafe
  // is still refused.
  EXPECT_EQ(PathEntry::Parse(L"C:\\App\\app\\..\\shared\\s.txt")->path, L"C:\\App\\shared\\s.txt");
  // FolderEntry also drops the trailing backslash, giving C:\App\logs.
  EXPECT_EQ(FolderEntry::Parse(L"C:\\App\\.\\logs\\")->path, L"C:\\App\\logs");
  EXPECT_FALSE(PathEntry::Parse(L"C:\\App\\..\\..\\x"));
  EXPECT_FALSE(PathEntry::Parse(L"C:\\App\\..\\CON"));
  EXPECT_FALSE(FolderEntry::Parse(L"C:\\App\\.."));  // a drive root is never a folder to remove
}

// The first character is the view mark: D and N read as Default, 3 as View32 and 6 as View64, and
// a mark such as * is refused; text that starts straight with HKEY has no mark and reads as
// Default. The root may be long or HKCU; HKEY_DEFAULT and HKEY_PERFORMANCE_DATA are refused, as is
// a key that is missing, ends in a backslash or holds an empty or ".." component.
TEST(UninstallRegistryEntries, MarkRootAndKey) {
  struct Case {
    const wchar_t* text;
    bool ok;
    ViewMark mark;
    Root root;
    const wchar_t* key;
  } cases[] = {
      {L"DHKEY_CURRENT_USER\\Software\\Vendor", true, ViewMark::Default, Root::CurrentUser, L"Software\\Vendor"},
      {L"3HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.xyz", true, ViewMark::View32, Root::LocalMachine,
       L"SOFTWARE\\Classes\\.xyz"},
      {L"6HKEY_USERS\\S-1-5-21\\Software\\V", true, ViewMark::View64, Root::Users, L"S-1-5-21\\Software\\V"},
      {L"HKEY_CLASSES_ROOT\\xyzfile", true, ViewMark::Default, Root::ClassesRoot, L"xyzfile"},  // no view field
      {L"DHKCU\\Software\\V", true, ViewMark::Default, Root::CurrentUser, L"Software\\V"},
      {L"", false, {}, {}, L""},
      {L"DHKEY_DEFAULT\\Software\\V", false, {}, {}, L""},
      {L"DHKEY_PERFORMANCE_DATA\\V", false, {}, {}, L""},
      {L"NHKEY_CURRENT_USER\\Software\\V", true, ViewMark::Default, Root::CurrentUser, L"Software\\V"},
      {L"*HKEY_CURRENT_USER\\Software\\V", false, {}, {}, L""},
      {L"DHKEY_CURRENT_USER", false, {}, {}, L""},
      {L"DHKEY_CURRENT_USER\\", false, {}, {}, L""},
      {L"DHKEY_CURRENT_USER\\Software\\\\V", false, {}, {}, L""},
      {L"DHKEY_CURRENT_USER\\Software\\..\\V", false, {}, {}, L""},
      {L"DHKEY_CURRENT_USER\\Software\\V\\", false, {}, {}, L""},
  };
  for (const auto& c : cases) {
    auto e = RegistryKeyEntry::Parse(c.text);
    ASSERT_EQ(e.has_value(), c.ok) << c.text;
    if (!e) continue;
    EXPECT_EQ(e->mark, c.mark) << c.text;
    EXPECT_EQ(e->root, c.root) << c.text;
    EXPECT_EQ(e->key, c.key) << c.text;
  }
  // A value entry is a key entry, the separator *? and a value name. The name keeps any later *?
  // and may be empty for the default value, while a missing separator or a refused root refuses
  // the whole entry.
  auto v = RegistryValueEntry::Parse(L"DHKEY_CURRENT_USER\\Software\\V*?Name*?x");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->key, L"Software\\V");
  EXPECT_EQ(v->valueName, L"Name*?x");  // only the first separator splits
  auto def = RegistryValueEntry::Parse(L"6HKEY_LOCAL_MACHINE\\Software\\V*?");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->valueName, L"");
  EXPECT_FALSE(RegistryValueEntry::Parse(L"DHKEY_CURRENT_USER\\Software\\V"));
  EXPECT_FALSE(RegistryValueEntry::Parse(L"DHKEY_DEFAULT\\Software\\V*?Name"));
}

// The first letter is the kind (W Overwritten, U Added, D Created) and the second the scope, S for
// system and U for user, and any other letter in either place is refused. W and U need *? and a
// text, which may be empty, while D takes no text at all. The name must be non-empty and free of
// =.
TEST(UninstallEnvironmentEntries, KindScopeNameAndText) {
  struct Case {
    const wchar_t* text;
    bool ok;
    Kind kind;
    bool system;
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {
      {L"USPATH*?C:\\Tools", true, Kind::Added, true, L"PATH", L"C:\\Tools"},
      {L"WUMYVAR*?1", true, Kind::Overwritten, false, L"MYVAR", L"1"},
      {L"WUMYVAR*?", true, Kind::Overwritten, false, L"MYVAR", L""},
      {L"DUNEWVAR", true, Kind::Created, false, L"NEWVAR", L""},
      {L"DUNEWVAR*?x", false, {}, false, L"", L""},
      {L"UUPATH", false, {}, false, L"", L""},
      {L"XUA*?1", false, {}, false, L"", L""},
      {L"WXA*?1", false, {}, false, L"", L""},
      {L"WU*?1", false, {}, false, L"", L""},
      {L"WUA=B*?1", false, {}, false, L"", L""},
  };
  for (const auto& c : cases) {
    auto e = EnvironmentEntry::Parse(c.text);
    ASSERT_EQ(e.has_value(), c.ok) << c.text;
    if (!e) continue;
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->system, c.system);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->text, c.value);
  }
}

TEST(UninstallCommands, RecordFields) {
  // The five fields, split at *?, are command, parameters, show, wait and elevate. Show maps the
  // third field in any case: hide gives 0, minimized 2 and maximized 3, and a missing field gives
  // 1. Yes and + count as true, no as false.
  auto e = ExecEntry::Parse(L"\"C:\\App\\tool.exe\"*?/clean <ExitCode>*?hide*?Yes*?+");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->command, L"\"C:\\App\\tool.exe\"");
  EXPECT_EQ(e->parameters, L"/clean <ExitCode>");
  EXPECT_EQ(e->Show(), 0);
  EXPECT_TRUE(e->Waits());
  EXPECT_TRUE(e->Elevates());
  e = ExecEntry::Parse(L"tool*?*?Maximized*?no*?no");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Show(), 3);
  EXPECT_FALSE(e->Waits());
  EXPECT_FALSE(e->Elevates());
  e = ExecEntry::Parse(L"tool");  // fields missing at the end take their defaults
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Show(), 1);
  // An empty command, or one that is only a space, is refused.
  EXPECT_FALSE(ExecEntry::Parse(L""));
  EXPECT_FALSE(ExecEntry::Parse(L" *?x"));
}

TEST(UninstallTexts, MessagesAndLists) {
  // Both %s and %S take the argument, and %n becomes a CR LF pair.
  EXPECT_EQ(FormatMessageText(L"Uninstall %s", L"Demo"), L"Uninstall Demo");
  EXPECT_EQ(FormatMessageText(L"%S is running.%nClose it.", L"Demo"), L"Demo is running.\r\nClose it.");
  IniDocument doc;
  // ListValues keeps only keys that are numbers and orders them numerically, so 10 follows 2. It
  // keeps an empty value and gives an empty list for a missing section.
  doc.Parse(L"[Files]\r\n2=c\r\n0=a\r\nx=not a number\r\n1=\r\n10=d\r\n");
  EXPECT_EQ(ListValues(doc, L"Files"), (std::vector<std::wstring>{L"a", L"", L"c", L"d"}));
  EXPECT_TRUE(ListValues(doc, L"Folders").empty());
}

// ---- what the setup writes ----------------------------------------------

// The written forms are read by uninstallers already installed: they must
// not drift.
TEST(UninstallEntryForms, WrittenExactly) {
  // A key entry is the mark character, the long root name, a backslash and the key, with nothing
  // between mark and root.
  EXPECT_EQ((RegistryKeyEntry{ViewMark::View32, Root::LocalMachine, L"SOFTWARE\\Classes\\.xyz"}.Format()),
            L"3HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.xyz");
  EXPECT_EQ((RegistryKeyEntry{ViewMark::Default, Root::CurrentUser, L"Software\\V"}.Format()),
            L"DHKEY_CURRENT_USER\\Software\\V");
  const RegistryKeyEntry users{ViewMark::View64, Root::Users, L"S-1\\Software\\V"};
  EXPECT_EQ((RegistryValueEntry{users, L"Version"}.Format()), L"6HKEY_USERS\\S-1\\Software\\V*?Version");
  const RegistryKeyEntry classes{ViewMark::Default, Root::ClassesRoot, L".xyz"};
  EXPECT_EQ((RegistryValueEntry{classes, L""}.Format()), L"DHKEY_CLASSES_ROOT\\.xyz*?");  // the default value
  EXPECT_EQ((IniValueEntry{L"C:\\App\\app.ini", L"Main", L"Key"}.Format()), L"C:\\App\\app.ini*?Main*?Key");
  EXPECT_EQ((EnvironmentEntry{Kind::Overwritten, false, L"MYVAR", L"old"}.Format()), L"WUMYVAR*?old");
  EXPECT_EQ((EnvironmentEntry{Kind::Added, true, L"PATH", L"C:\\Tools"}.Format()), L"USPATH*?C:\\Tools");
  // A Created entry writes only kind, scope and name and drops its text, which matches Parse
  // refusing a D entry that carries text.
  EXPECT_EQ((EnvironmentEntry{Kind::Created, true, L"NEW", L"ignored"}.Format()), L"DSNEW");
  // Every exec field is written even when it is empty, so an empty elevate field still leaves a
  // trailing *?.
  EXPECT_EQ((ExecEntry{L"tool.exe", L"/x", L"Hide", L"yes", L""}.Format()), L"tool.exe*?/x*?Hide*?yes*?");
  EXPECT_EQ(PathEntry{L"C:\\App\\a.txt"}.Format(), L"C:\\App\\a.txt");
  EXPECT_EQ(FolderEntry{L"C:\\App"}.Format(), L"C:\\App");
}

// Parses what the entry formats. On failure it marks the test failed and returns a default entry,
// so the field checks that follow fail instead of dereferencing an empty optional.
template <typename Entry>
Entry RoundTrip(const Entry& e) {
  auto back = Entry::Parse(e.Format());
  EXPECT_TRUE(back) << e.Format();
  return back ? *back : Entry{};
}

TEST(UninstallEntryForms, ReadBackAsWritten) {
  for (Root root : {Root::CurrentUser, Root::LocalMachine, Root::ClassesRoot, Root::Users}) {
    for (ViewMark mark : {ViewMark::View32, ViewMark::View64, ViewMark::Default}) {
      const RegistryKeyEntry key{mark, root, L"Software\\Vendor\\Product 2"};
      const RegistryKeyEntry k = RoundTrip(key);
      EXPECT_EQ(k.mark, mark);
      EXPECT_EQ(k.root, root);
      EXPECT_EQ(k.key, key.key);
      // A name containing *? survives because Parse splits only at the first separator after the
      // key.
      for (const wchar_t* name : {L"", L"Version", L"with*?separator", L"a = b"}) {
        const RegistryValueEntry v = RoundTrip(RegistryValueEntry{key, name});
        EXPECT_EQ(v.mark, mark);
        EXPECT_EQ(v.root, root);
        EXPECT_EQ(v.key, key.key);
        EXPECT_EQ(v.valueName, name);
      }
    }
  }
  // Plain paths need no folding and come back exactly as written, forward slashes included.
  for (const wchar_t* path : {L"C:\\App\\a.txt", L"\\\\server\\share\\App\\b c.dll", L"d:/mixed/slashes.txt"})
    EXPECT_EQ(RoundTrip(PathEntry{path}).path, path);
  EXPECT_EQ(RoundTrip(FolderEntry{L"\\\\server\\share\\App"}).path, L"\\\\server\\share\\App");
  const IniValueEntry ini = RoundTrip(IniValueEntry{L"C:\\App\\app.ini", L"Main Section", L"Key"});
  EXPECT_EQ(ini.file, L"C:\\App\\app.ini");
  EXPECT_EQ(ini.section, L"Main Section");
  EXPECT_EQ(ini.key, L"Key");
  for (Kind kind : {Kind::Overwritten, Kind::Added, Kind::Created}) {
    for (bool system : {false, true}) {
      // Created entries get empty text, since their written form carries none and the round trip
      // has to compare equal.
      const EnvironmentEntry e{kind, system, L"EK_VAR", kind == Kind::Created ? L"" : L"C:\\a;%X%"};
      const EnvironmentEntry back = RoundTrip(e);
      EXPECT_EQ(back.kind, kind);
      EXPECT_EQ(back.system, system);
      EXPECT_EQ(back.name, e.name);
      EXPECT_EQ(back.text, e.text);
    }
  }
  // Show is read case-insensitively here too (MINIMIZED gives 2), and + counts as yes for waiting.
  const ExecEntry exec = RoundTrip(ExecEntry{L"\"C:\\App\\t.exe\"", L"", L"MINIMIZED", L"+", L"No"});
  EXPECT_EQ(exec.command, L"\"C:\\App\\t.exe\"");
  EXPECT_EQ(exec.parameters, L"");
  EXPECT_EQ(exec.Show(), 2);
  EXPECT_TRUE(exec.Waits());
  EXPECT_FALSE(exec.Elevates());
}

// Whatever else a file may hold: nothing the uninstaller could be led to
// act on outside what an installation records.
TEST(UninstallEntryForms, HostileEntriesAreRefused) {
  // Relative paths, climbs with .., extended and device forms, streams, reserved characters and
  // device names are all refused as path entries.
  for (const wchar_t* text : {L"..\\..\\Windows\\win.ini", L"C:\\App\\..\\..\\Windows", L"\\\\?\\C:\\Windows",
                              L"\\\\.\\PhysicalDrive0", L"C:\\App\\a.txt::$DATA", L"C:\\App\\<x>", L"CON"})
    EXPECT_FALSE(PathEntry::Parse(text)) << text;
  // A folder has to name something below a root, so a lone drive, a share root, a path folding to
  // C:\, a relative path, an empty component and a device name are all refused.
  for (const wchar_t* text : {L"C:\\", L"C:", L"\\\\server\\share\\", L"C:\\Windows\\..", L"relative\\folder",
                              L"C:\\App\\\\", L"C:\\App\\NUL"})
    EXPECT_FALSE(FolderEntry::Parse(text)) << text;
  EXPECT_EQ(FolderEntry::Parse(L"C:\\App\\")->path, L"C:\\App");  // one trailing "\" is the same folder

  // A key of 5,000 characters is refused, and each failure message is cut to 60 characters so it
  // stays readable.
  const std::wstring longKey = L"DHKEY_CURRENT_USER\\Software\\" + std::wstring(5000, L'k');
  // Also refused: a control character, a missing root name, HKEY_CURRENT_CONFIG, a space between
  // mark and root, and a "." component.
  for (const std::wstring& text :
       {std::wstring(L"DHKEY_CURRENT_USER\\Software\\a\x01z"), std::wstring(L"D\\Software\\V"),
        std::wstring(L"DHKEY_CURRENT_CONFIG\\Software\\V"), std::wstring(L"D HKEY_CURRENT_USER\\Software\\V"),
        std::wstring(L"DHKEY_CURRENT_USER\\.\\V"), longKey})
    EXPECT_FALSE(RegistryKeyEntry::Parse(text)) << text.substr(0, 60);

  // An INI value entry needs exactly three fields: an absolute safe file path, a section and a
  // key, and neither of the last two may be a lone space.
  for (const wchar_t* text : {L"app.ini*?S*?K", L"C:\\a.ini*? *?K", L"C:\\a.ini*?S*? ", L"C:\\a.ini*?S",
                              L"C:\\a.ini*?S*?K*?extra", L"C:\\..\\a.ini*?S*?K"})
    EXPECT_FALSE(IniValueEntry::Parse(text)) << text;

  // A newline or = in the name, a missing name, and text on a D entry are refused; the check after
  // the loop shows that lowercase letters are accepted.
  for (const std::wstring& text : {std::wstring(L"WUA\nB*?1"), std::wstring(L"DU"), std::wstring(L"dsX*?y"),
                                   std::wstring(L"UU=*?x")})
    EXPECT_FALSE(EnvironmentEntry::Parse(text)) << text;
  EXPECT_TRUE(EnvironmentEntry::Parse(L"dsX"));  // letters of either case
}

TEST(UninstallEntryForms, InstalledMainProgram) {
  IniDocument info;
  info.Parse(L"[General]\r\nMainExecutable=C:\\Old\\app.exe\r\n");
  EXPECT_EQ(InstalledMainExe(info), L"C:\\Old\\app.exe");
  // When both keys are present, MainExe is preferred over MainExecutable.
  info.Parse(L"[General]\r\nMainExecutable=C:\\Old\\app.exe\r\nMainExe=C:\\New\\app.exe\r\n");
  EXPECT_EQ(InstalledMainExe(info), L"C:\\New\\app.exe");
}

TEST(UninstallTexts, OneLineAndBack) {
  // Each CR LF, lone LF and lone CR becomes %n so the message fits on one line, and
  // FormatMessageText turns every %n back into CR LF.
  const std::wstring line = MessageLine(L"Remove %s?\r\nAll files go.\nReally?\rYes");
  EXPECT_EQ(line, L"Remove %s?%nAll files go.%nReally?%nYes");
  EXPECT_EQ(FormatMessageText(line, L"Demo"), L"Remove Demo?\r\nAll files go.\r\nReally?\r\nYes");
}

}  // namespace
}  // namespace ek::uninstall

namespace ek {
namespace {

TEST(FileRecords, WrittenAndReadBack) {
  // A record is the destination, a ?, then the flags.
  const FileRecord r{L"<InstallDir>\\bin\\tool.dll", L"21"};
  EXPECT_EQ(r.Format(), L"<InstallDir>\\bin\\tool.dll?21");
  const auto back = FileRecord::Parse(r.Format());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->destination, r.destination);
  EXPECT_EQ(back->flags, r.flags);
  // A destination ending in a backslash is a folder record and keeps its backslash.
  EXPECT_EQ(FileRecord::Parse(L"<InstallDir>\\data\\?11")->destination, L"<InstallDir>\\data\\");  // a folder record
  EXPECT_EQ(FileRecord::Parse(L"a?1?1")->flags, L"1?1");  // the first "?" separates
  EXPECT_FALSE(FileRecord::Parse(L""));
  // Text with no ? at all is refused.
  EXPECT_FALSE(FileRecord::Parse(L"<InstallDir>\\a.txt"));
  // Flags of one character or none do not count as flags.
  EXPECT_FALSE(FileRecord::Parse(L"a?1")->HasFlags());
  EXPECT_FALSE(FileRecord::Parse(L"a?")->HasFlags());
}

TEST(FileRecords, OverwriteModeAndUninstallFlag) {
  // The first flag character selects the overwrite mode, with 0 to 4 in the order listed; 9 gives
  // ReplaceWithoutBackup and a non-digit gives Replace. Only a 1 in second place records the file
  // for uninstall.
  struct Case {
    const wchar_t* flags;
    OverwriteMode mode;
    bool recorded;
  } cases[] = {
      {L"01", OverwriteMode::Ask, true},
      {L"10", OverwriteMode::Replace, false},
      {L"21", OverwriteMode::ReplaceIfNewer, true},
      {L"31", OverwriteMode::Keep, true},
      {L"41", OverwriteMode::ReplaceWithoutBackup, true},
      {L"92", OverwriteMode::ReplaceWithoutBackup, false},
      {L"x1", OverwriteMode::Replace, true},  // not a digit
      {L"1Y", OverwriteMode::Replace, false},
      {L"111", OverwriteMode::Replace, true},  // further characters are not used
  };
  for (const auto& c : cases) {
    const FileRecord r{L"<InstallDir>\\a", c.flags};
    ASSERT_TRUE(r.HasFlags()) << c.flags;
    EXPECT_EQ(r.Overwrite(), c.mode) << c.flags;
    EXPECT_EQ(r.RecordForUninstall(), c.recorded) << c.flags;
  }
}

}  // namespace
}  // namespace ek
