// The recovery of a killed installation, in-process against real files:
// journals laid out in a temporary folder of the test's own (TMP points
// there), as a killed setup or another program would leave them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/ini_document.h"
#include "base/result.h"
#include "base/text.h"
#include "base/uninstall_entries.h"
#include "core/setup_state.h"
#include "install/install_journal.h"
#include "platform/file_system.h"
#include "platform/private_folder.h"
#include "platform/system.h"
#include "setup_fixture.h"

using namespace ek;
using test::RemoveTree;

namespace {

constexpr const wchar_t* kGuid = L"{5E7A1C2B-0D4F-4B8E-9A61-3C2D1E0F9A77}";

class Recovery : public test::SetupStateTest {
 protected:
  void SetUp() override {
    test::SetupStateTest::SetUp();
    scratch_ = std::make_unique<test::ScratchFolder>(L"recovery");
    temp_ = scratch_->path() + L"\\temp";
    app_ = scratch_->path() + L"\\app";
    ASSERT_TRUE(platform::CreateDirectoryTree(temp_));
    ASSERT_TRUE(platform::CreateDirectoryTree(app_));
    oldTmp_ = platform::EnvironmentValue(L"TMP");
    ASSERT_TRUE(platform::SetEnvironmentValue(L"TMP", temp_));
    State().SetupTempDir = temp_ + L"\\EKTMP0";
    ASSERT_TRUE(platform::CreatePrivateFolder(State().SetupTempDir));
    LoadConfig(std::wstring(L"[Setup]\r\nGUID=") + kGuid + L"\r\n");
  }
  void TearDown() override {
    Ignore(platform::SetEnvironmentValue(L"TMP", oldTmp_));
    RemoveTree(temp_);
    RemoveTree(app_);
    scratch_.reset();
    test::SetupStateTest::TearDown();
  }

  // A journal in EKTMP<n>: its picture (after the [ekjournal] keys) and the
  // changes as the killed setup wrote them.
  std::wstring Journal(int n, std::wstring_view keys, std::wstring_view picture, std::wstring_view changes) {
    const std::wstring folder = temp_ + L"\\EKTMP" + ToText(n);
    EXPECT_TRUE(platform::CreatePrivateFolder(folder));
    EXPECT_TRUE(platform::WriteTextFile(folder + L"\\ekjournal.ini",
                                        L"[ekjournal]\r\n" + std::wstring(keys) + L"\r\n" + std::wstring(picture),
                                        TextEncoding::Utf8Bom));
    EXPECT_TRUE(platform::WriteTextFile(folder + L"\\ekjournal.log", changes, TextEncoding::Utf8));
    return folder;
  }
  std::wstring App(std::wstring_view name, std::wstring_view content = L"x") const {
    const std::wstring path = app_ + L"\\" + std::wstring(name);
    EXPECT_TRUE(platform::WriteTextFile(path, content, TextEncoding::Utf8));
    return path;
  }
  static bool Logged(std::wstring_view line) {
    for (const auto& l : State().SetupLog)
      if (l == line) return true;
    return false;
  }

  std::unique_ptr<test::ScratchFolder> scratch_;
  std::wstring temp_, app_, oldTmp_;
};

// An update killed in its file stage stays installed: its information file,
// as it is on disk, gains what the update added below the installation
// folder, once each; the files cut short go (the one being written and
// those made ahead that had not had their turn); nothing outside is recorded.
TEST_F(Recovery, AKilledUpdateRecordsWhatItAddedInsideTheInstallationFolder) {
  const std::wstring info = App(L"Uninstall.ini", std::wstring(L"[General]\r\nGUID=") + kGuid + L"\r\n[Files]\r\n0=" +
                                                      app_ + L"\\old.txt\r\n[ExecBeforeUninstall]\r\n0=cleanup.exe\r\n");
  App(L"old.txt");
  App(L"new.txt");
  const std::wstring cut = App(L"cut.txt", L"half");
  // Made ahead of their turn: one had it (and stays), one did not.
  const std::wstring settled = App(L"settled.txt"), unsettled = App(L"unsettled.txt", L"half");
  const std::wstring journal =
      Journal(3, L"GUID=" + std::wstring(kGuid) + L"\r\nUpdate=1\r\nInformationFile=" + info + L"\r\nInstallDir=" + app_,
              L"[Files]\r\n0=" + app_ + L"\\old.txt\r\n",
              L"[Files]\r\n1=" + app_ + L"\\old.txt\r\n2=" + app_ + L"\\new.txt\r\n3=C:\\elsewhere\\x.txt\r\n"
              L"[RegistryValues]\r\n0=DHKEY_CURRENT_USER\\Software\\Ek*?v\r\n[Folders]\r\n0=" + app_ + L"\\sub\r\n"
              L"[ekahead]\r\nahead=" + settled + L"\r\nahead=" + unsettled + L"\r\ndone=" + settled + L"\r\n"
              L"[ekahead]\r\nfile=" + cut + L"\r\n[Files]\r\n4=" + app_ + L"\\cut");  // the last line was cut by the kill
  RecoverInterruptedInstallations();
  bool ok = false;
  IniDocument recorded;
  recorded.Parse(platform::ReadTextFile(info, TextEncoding::Utf8, &ok).text);
  ASSERT_TRUE(ok);
  EXPECT_EQ(uninstall::ListValues(recorded, L"Files"), (std::vector<std::wstring>{app_ + L"\\old.txt", app_ + L"\\new.txt"}));
  EXPECT_EQ(uninstall::ListValues(recorded, L"Folders"), std::vector<std::wstring>{app_ + L"\\sub"});
  EXPECT_EQ(uninstall::ListValues(recorded, L"ExecBeforeUninstall"), std::vector<std::wstring>{L"cleanup.exe"});
  EXPECT_FALSE(recorded.SectionExists(L"RegistryValues"));
  EXPECT_FALSE(platform::FileExists(cut));
  EXPECT_TRUE(platform::FileExists(settled));
  EXPECT_FALSE(platform::FileExists(unsettled));
  EXPECT_TRUE(Logged(L"Interrupted update recorded: " + info));
  EXPECT_TRUE(Logged(L"Interrupted installation: entries outside " + app_ + L" left as they are: 2"));
  EXPECT_FALSE(platform::PathExists(journal));
}

TEST_F(Recovery, JournalsThatAreNotBeyondDoubtAreLeftAlone) {
  const std::wstring victim = App(L"victim.txt", L"the user's");
  const std::wstring fresh = L"GUID=" + std::wstring(kGuid) + L"\r\nUpdate=0\r\nInformationFile=" + app_ +
                             L"\\Uninstall.ini\r\nInstallDir=" + app_;
  const std::wstring changes =
      L"[Files]\r\n0=" + victim + L"\r\n[ekahead]\r\nfile=" + victim + L"\r\nahead=" + victim + L"\r\n";
  struct Case {
    const wchar_t* what;
    std::wstring keys, changes, logged;
  } cases[] = {
      // A new installation marks its folder before its first file; this one is not marked.
      {L"an installation folder that is not the product's", fresh, changes,
       L"its installation folder holds no information file of this product: " + app_},
      {L"an installation folder that is a drive", L"GUID=" + std::wstring(kGuid) + L"\r\nInformationFile=C:\\Uninstall.ini",
       changes, L"it names no installation folder"},
      {L"another product's journal", L"GUID={00000000-0000-0000-0000-000000000000}\r\nInformationFile=" + app_ +
       L"\\Uninstall.ini", changes, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.what));
    State().SetupLog.clear();
    const std::wstring journal = Journal(5, c.keys, L"", c.changes);
    RecoverInterruptedInstallations();
    EXPECT_EQ(*platform::ReadWholeFile(victim), "the user's");
    EXPECT_TRUE(platform::FileExists(journal + L"\\ekjournal.log"));
    if (c.logged.empty()) EXPECT_TRUE(State().SetupLog.empty());
    else EXPECT_TRUE(Logged(L"Interrupted installation left alone: " + journal + L" (" + c.logged + L")"));
    RemoveTree(journal);
  }
  // Killed before anything was made (while the data archive was copied, say):
  // the journal has nothing to undo and simply goes.
  const std::wstring journal = Journal(6, fresh, L"[General]\r\nAppName=x\r\n", L"");
  RecoverInterruptedInstallations();
  EXPECT_FALSE(platform::PathExists(journal));
  EXPECT_TRUE(platform::FileExists(victim));
}

}  // namespace
