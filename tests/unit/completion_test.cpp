// The completion button: the custom action accepted and declined, the launch
// with its current directory, the restart question and the forced restart
// (recorded through the test seam instead of restarting Wine), and the
// components check.
#include <gtest/gtest.h>

#include <string>

#include "actions/completion.h"
#include "base/result.h"
#include "config/utilities.h"
#include "platform/system.h"
#include "recording_host.h"
#include "setup_fixture.h"

using namespace ek;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// Each test starts from a completed installation whose InstallDir is a scratch folder holding
// bin\app.exe, a copy of argdump.exe; the environment values point its log, and the restart
// record, into that folder.
class Completion : public test::SetupStateTest {
 protected:
  void SetUp() override {
    test::SetupStateTest::SetUp();
    // Message 30 and the CustomActionName are joined by a space ("Would you like to open the
    // readme?"), and text 7 gets a "?" appended in the restart question, as the tests below
    // expect.
    LoadLanguageTexts(
        L"[Messages]\r\n30=Would you like to\r\n34=Please select at least one component.\r\n"
        L"[SetupComplete]\r\n6=Before you can use <AppName>, you must restart your computer.\r\n"
        L"7=Restart the computer\r\n");
    folder_ = std::make_unique<test::ScratchFolder>(L"completion");
    app_ = folder_->path() + L"\\bin";
    ASSERT_TRUE(platform::CreateDirectoryTree(app_));
    // The tests read app.exe's lines from argdump.log in the scratch folder; with EK_ARGDUMP_CWD
    // set, a line also carries a "\tcwd=" field with the folder it was started in.
    ASSERT_TRUE(platform::CopyFileTo(FolderPart(platform::ModulePath()) + L"\\argdump.exe", app_ + L"\\app.exe", false));
    restartRecord_ = folder_->path() + L"\\restart.txt";
    // Kept because a launch with FinishCurrentDir changes this process's current directory;
    // TearDown puts it back.
    cwd_ = platform::CurrentDirectory();
    for (const auto& [name, value] : {std::pair{L"EK_ARGDUMP_DIR", folder_->path()}, {L"EK_ARGDUMP_CWD", std::wstring(L"1")},
                                      {L"EK_TEST_RESTART_RECORD", restartRecord_}})
      Ignore(platform::SetEnvironmentValue(name, value));
    auto& s = State();
    s.InstallationCompleted = true;
    s.InstallDir = folder_->path();
  }
  void TearDown() override {
    // Restored first, since a directory that is some process's current directory cannot be removed
    // on Windows.
    Ignore(platform::SetCurrentDir(cwd_));
    for (const wchar_t* name : {L"EK_ARGDUMP_DIR", L"EK_ARGDUMP_CWD", L"EK_TEST_RESTART_RECORD"})
      Ignore(platform::SetEnvironmentValue(name, L""));
    // Files go before the bin folder, because RemoveDirectoryAt needs an empty folder.
    for (const wchar_t* f : {L"\\argdump.log", L"\\restart.txt", L"\\bin\\app.exe"})
      Ignore(platform::DeleteFileAt(folder_->path() + f));
    Ignore(platform::RemoveDirectoryAt(app_));
    folder_.reset();
    test::SetupStateTest::TearDown();
  }
  // AppName=Demo is what replaces <AppName> in text 6.
  void Setup(const std::wstring& keys) { LoadConfig(L"[Setup]\r\nAppName=Demo\r\n" + keys); }
  // The started programs' lines (they are not waited for).
  std::string Started(size_t expectedLines) const {
    std::string log;
    // Polls up to 50 times at 100 ms (about 5 s) until the log has expectedLines newlines. With 0
    // the check passes at once, so the 1 s sleep below is what gives a program that should not
    // have started time to write.
    for (int i = 0; i < 50; ++i) {
      log = platform::ReadWholeFile(folder_->path() + L"\\argdump.log").value_or("");
      if (static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= expectedLines) break;
      platform::SleepMs(100);
    }
    if (expectedLines == 0) platform::SleepMs(1000);
    // Read again after the wait, so a late line still shows up.
    return platform::ReadWholeFile(folder_->path() + L"\\argdump.log").value_or("");
  }
  std::string Restarts() const { return platform::ReadWholeFile(restartRecord_).value_or(""); }

  std::unique_ptr<test::ScratchFolder> folder_;
  std::wstring app_, restartRecord_, cwd_;
};

TEST_F(Completion, CustomActionAcceptedAndDeclined) {
  Setup(L"CustomAction=1\r\nCustomActionName=open the readme?\r\nCustomActionCommand=" + app_ +
        L"\\app.exe /readme\r\n");
  {
    test::RecordingHost host;
    // One queued No answers the one question; nothing may start.
    host.answers.insert(host.answers.end(), {MsgResult::No});
    RunCompletionActions();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].request.text, L"Would you like to open the readme?");
    EXPECT_EQ(host.boxes[0].request.icon, MsgIcon::Question);
    EXPECT_EQ(host.boxes[0].request.buttons, MsgButtons::YesNo);
    EXPECT_EQ(Started(0), "");
  }
  test::RecordingHost host;
  host.answers.insert(host.answers.end(), {MsgResult::Yes});
  RunCompletionActions();
  const std::string log = Started(1);
  // "app.exe" followed by a tab shows the program name as its own field of the logged line.
  EXPECT_NE(log.find("app.exe\t"), std::string::npos) << log;
  EXPECT_NE(log.find("/readme"), std::string::npos) << log;
}

TEST_F(Completion, LaunchWithTheProgramsFolderAsCurrentDirectory) {
  test::RecordingHost host;
  Setup(L"LaunchFile=1\r\nLaunchFileName=" + app_ + L"\\app.exe\r\nFinishCurrentDir=1\r\n");
  RunCompletionActions();
  EXPECT_TRUE(host.boxes.empty());  // the button itself said it launches
  const std::string log = Started(1);
  EXPECT_NE(log.find("\tcwd=" + WideToUtf8(app_)), std::string::npos) << log;
  // The process itself now sits in the program's folder; the comparison ignores case and a
  // trailing backslash.
  EXPECT_TRUE(EqualsNoCase(StripTrailingBackslash(platform::CurrentDirectory()), app_));
  // A command whose folder does not exist: the installation folder.
  EXPECT_EQ(StartFolderFor(L"C:\\no such folder\\x.exe"), folder_->path());
  EXPECT_EQ(StartFolderFor(L"\"" + app_ + L"\\app.exe\" /x"), folder_->path());  // the quote makes no folder
  // An unquoted path in an existing folder yields that folder.
  EXPECT_EQ(StartFolderFor(app_ + L"\\app.exe"), app_);
}

TEST_F(Completion, RestartQuestionAndForcedRestart) {
  Setup(L"RestartComputer=1\r\n");
  {
    test::RecordingHost host;
    host.answers.insert(host.answers.end(), {MsgResult::No});
    RunCompletionActions();
    ASSERT_EQ(host.boxes.size(), 1u);
    // Text 6, a blank line, then text 7 with "?"; the default button is the second one, No.
    EXPECT_EQ(host.boxes[0].request.text, L"Before you can use Demo, you must restart your computer.\r\n\r\nRestart the computer?");
    EXPECT_EQ(host.boxes[0].request.icon, MsgIcon::Question);
    EXPECT_EQ(host.boxes[0].request.buttons, MsgButtons::YesNo);
    EXPECT_EQ(host.boxes[0].request.defaultButton, 2);
    EXPECT_EQ(Restarts(), "");
  }
  {
    test::RecordingHost host;
    host.answers.insert(host.answers.end(), {MsgResult::Yes});
    RunCompletionActions();
    // Each restart appends one line to the record, so the forced restart below makes it two.
    EXPECT_EQ(Restarts(), "EWX_REBOOT\r\n");
  }
  // With -forcerestart there is no choice: a warning box with only OK, then the restart.
  Setup(L"RestartComputer=1\r\nSetupParameters=-forcerestart\r\n");
  test::RecordingHost host;
  host.answers.insert(host.answers.end(), {MsgResult::Ok});
  RunCompletionActions();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].request.text, L"Before you can use Demo, you must restart your computer.\r\n\r\nWARNING! Your computer "
                                L"will restart now.\r\n\r\nSave your work and click OK.");
  EXPECT_EQ(host.boxes[0].request.icon, MsgIcon::Warning);
  EXPECT_EQ(host.boxes[0].request.buttons, MsgButtons::Ok);
  EXPECT_EQ(Restarts(), "EWX_REBOOT\r\nEWX_REBOOT\r\n");
}

TEST_F(Completion, SilentRunsAndUnfinishedInstallationsDoNothing) {
  test::RecordingHost host;  // no box may appear
  Setup(L"CustomAction=1\r\nCustomActionCommand=" + app_ + L"\\app.exe\r\nLaunchFile=1\r\nLaunchFileName=" + app_ +
        L"\\app.exe\r\nRestartComputer=1\r\nSetupParameters=-forcerestart\r\n");
  // Silent alone suppresses everything; then an unfinished installation does the same, all with
  // one shared host.
  State().Silent = true;
  RunCompletionActions();
  State().Silent = false;
  State().InstallationCompleted = false;
  RunCompletionActions();
  EXPECT_EQ(Started(0), "");
  EXPECT_EQ(Restarts(), "");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Completion, ShutdownPrivilege) { EXPECT_TRUE(platform::EnableShutdownPrivilege()); }

// A refused request is asked again once the shutdown privilege is enabled,
// and only then.
namespace restart {
// The fake seam: requestAnswer holds the first and second answers, picked by requests % 2, and
// calls records the order.
std::string calls;
bool requestAnswer[2];
int requests = 0;
bool privilegeAnswer = false;
bool Request() {
  calls += "request ";
  return requestAnswer[requests++ % 2];
}
bool EnablePrivilege() {
  calls += "privilege ";
  return privilegeAnswer;
}
}  // namespace restart

// A refused first request leads to one privilege attempt, and the request is repeated only if that
// attempt succeeds; the second request's answer never triggers a third call.
TEST(RestartWindows, AsksAgainOnlyAfterTheShutdownPrivilegeIsEnabled) {
  struct Case {
    bool first, privilege, second;
    const char* calls;
  } cases[] = {
      {true, true, true, "request "},
      {false, true, true, "request privilege request "},
      {false, true, false, "request privilege request "},
      {false, false, true, "request privilege "},
  };
  for (const auto& c : cases) {
    restart::calls.clear();
    restart::requests = 0;
    restart::requestAnswer[0] = c.first;
    restart::requestAnswer[1] = c.second;
    restart::privilegeAnswer = c.privilege;
    // RestartWindows receives the request and privilege functions in place of the real ones.
    RestartWindows({&restart::Request, &restart::EnablePrivilege});
    EXPECT_EQ(restart::calls, c.calls);
  }
}

TEST_F(Completion, ComponentsSelected) {
  test::RecordingHost host;
  auto& s = State();
  // Two components, both unticked.
  s.Options.CheckListBox1 = {{L"Core", false, true}, {L"Extras", false, true}};
  Setup(L"");
  // Without CompoMustSelect an empty selection is accepted.
  EXPECT_TRUE(ComponentsSelected());
  Setup(L"CompoMustSelect=1\r\n");
  host.answers.insert(host.answers.end(), {MsgResult::Ok});
  EXPECT_FALSE(ComponentsSelected());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].request.text, L"Please select at least one component.");
  EXPECT_EQ(host.boxes[0].request.icon, MsgIcon::Warning);
  s.Silent = true;
  // Silent still refuses an empty selection, but shows no further box.
  EXPECT_FALSE(ComponentsSelected());
  EXPECT_EQ(host.boxes.size(), 1u);
  s.Options.CheckListBox1[1].checked = true;
  // One ticked component is enough.
  EXPECT_TRUE(ComponentsSelected());
}

}  // namespace
