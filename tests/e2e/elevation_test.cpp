// The two ways the engine starts an elevated copy of itself: the relaunch at
// start-up that the trailer or /RUNAS demands, and the hand-off at the
// Install button to an instance started with /RAD. A standard user is
// simulated for the first process only (EK_TEST_AS_STANDARD_USER, a seam of
// the tests' engine).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "harness.h"
#include "setup_run_test.h"
#include "ui_session.h"

using namespace e2e;

namespace {

class Elevation : public SetupRunTest {
 protected:
  std::string Package(Product& p, const std::string& extraSetup = "") {
    p.testBuild = true;
    p.AddEnglish();
    p.SetIni(Product::StandardSetup() + "Uninstall=1\r\n" + extraSetup);
    p.AddPayload("a.txt", "elevated\r\n");
    p.AddRecord("a.txt|<InstallDir>\\a.txt|11");
    cleanup_.push_back(p.installDirUnix());
    return p.Build();
  }

  // The relaunched copy runs on its own: wait until its log says it ended.
  static bool WaitForLogLine(const std::string& line, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      for (const auto& l : LogLines())
        if (l == line && EktmpFolders().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

TEST_F(Elevation, TrailerFlagOrRunasRelaunchesOnceAndTheCopyInstalls) {
  for (bool viaSwitch : {false, true}) {
    SCOPED_TRACE(viaSwitch ? "/RUNAS" : "trailer flag");
    ClearSetupLog();
    Product p("relaunch");
    p.tweak.adminFlag = !viaSwitch;
    const std::string pkg = Package(p);
    RunOptions o;
    o.args = {"/S", "/L"};
    if (viaSwitch) o.args.push_back("/RUNAS");
    o.env = {{"EK_TEST_AS_STANDARD_USER", "1"}};
    RunResult r = RunSetup(pkg, o);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_TRUE(WaitForLogLine("InstallationCompleted=1", 60)) << ReadSetupLog();
    EXPECT_EQ(ReadFile(p.installDirUnix() + "/a.txt"), "elevated\r\n");
    // The copy learned who started it; the same user leaves InvokingUserName empty.
    bool sawFile = false;
    for (const auto& l : LogLines())
      if (l.rfind("File=", 0) == 0) {
        sawFile = true;
        EXPECT_TRUE(Contains(l, "/U \"" + WineUser() + "\"")) << l;
      }
    EXPECT_TRUE(sawFile);
    EXPECT_TRUE(Contains(ReadSetupLog(), "AdminRights=1"));
    EXPECT_EQ(ReadIni(p.installDirUnix() + "/Uninstall.ini")["General"]["Admin"], "1");
  }
}

// The seams belong to the tests' build: the shipped programs carry not even
// the variables' names, and the shipped engine, told to act for a user
// without rights, installs with the rights it has.
TEST_F(Elevation, TheShippedEngineIgnoresTheTestSeams) {
  const auto utf16 = [](const std::string& text) {
    std::string wide;
    for (char ch : text) wide += std::string{ch, '\0'};
    return wide;
  };
  for (const char* name : {"EK_TEST_AS_STANDARD_USER", "EK_TEST_RESTART_RECORD"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Contains(ReadFile(EnginePath()), utf16(name)));
    EXPECT_FALSE(Contains(ReadFile(UninstallerPath()), utf16(name)));
    EXPECT_TRUE(Contains(ReadFile(TestEnginePath()), utf16(name)));  // where they are, they are found
  }
  Product p("noseams");
  Package(p);
  p.testBuild = false;
  const std::string pkg = p.Build();
  RunOptions o;
  o.args = {"/S", "/L"};
  o.env = {{"EK_TEST_AS_STANDARD_USER", "1"}, {"EK_TEST_RESTART_RECORD", "C:\\ekrestart.txt"}};
  RunResult r = RunSetup(pkg, o);
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = ReadSetupLog();
  EXPECT_TRUE(Contains(log, "AdminRights=1")) << log;
  EXPECT_FALSE(Contains(log, "Elevated=1")) << log;
  EXPECT_EQ(ReadIni(p.installDirUnix() + "/Uninstall.ini")["General"]["Admin"], "1");
}

TEST_F(Elevation, AdministratorIsNotRelaunched) {
  Product p("norelaunch");
  p.tweak.adminFlag = true;
  RunResult r = RunSetup(Package(p), {{"/S", "/L"}});
  EXPECT_EQ(r.exitCode, 0);
  // Installed by this very process: its log is complete when it exits.
  EXPECT_TRUE(Contains(ReadSetupLog(), "InstallationCompleted=1"));
  EXPECT_TRUE(Exists(p.installDirUnix() + "/a.txt"));
}

TEST_F(Elevation, InstallButtonHandsOffToAnElevatedInstance) {
  Product p("handoff");
  const std::string pkg = Package(p);
  RunOptions o;
  o.args = {"/S", "/L"};
  o.env = {{"EK_TEST_AS_STANDARD_USER", "1"}};
  RunResult r = RunSetup(pkg, o);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.dialogs.empty());
  EXPECT_EQ(ReadFile(p.installDirUnix() + "/a.txt"), "elevated\r\n");
  // The elevated instance installed (with rights) for all users.
  Ini u = ReadIni(p.installDirUnix() + "/Uninstall.ini");
  EXPECT_EQ(u["General"]["Admin"], "1");
  EXPECT_EQ(u["General"]["AllUsers"], "1");
  // One log: the first instance's lines (it saw no rights) and the copy's.
  EXPECT_TRUE(Contains(ReadSetupLog(), "AdminRights=0")) << ReadSetupLog();
  EXPECT_TRUE(Contains(ReadSetupLog(), "Elevated=1"));
  EXPECT_TRUE(Contains(ReadSetupLog(), "InstallationCompleted=1"));
}

// The log travels between the two instances through their shared temporary
// folder: a clean hand-off without /L leaves no log in the user's folder.
TEST_F(Elevation, ACleanHandOffLeavesNoLogBehind) {
  Product p("handoffclean");
  const std::string pkg = Package(p);
  ClearSetupLog();
  RunOptions o;
  o.args = {"/S"};
  o.env = {{"EK_TEST_AS_STANDARD_USER", "1"}};
  EXPECT_EQ(RunSetup(pkg, o).exitCode, 0);
  EXPECT_EQ(ReadFile(p.installDirUnix() + "/a.txt"), "elevated\r\n");
  EXPECT_FALSE(Exists(TempUnix() + "/EKSETUPLOG.TXT")) << ReadSetupLog();
  EXPECT_TRUE(EktmpFolders().empty());
}

TEST_F(Elevation, ElevatedErrorsReachTheFirstInstance) {
  Product p("handofferr");
  const std::string pkg = Package(p, "SetupParameters=-silentignoreerror\r\n");
  std::filesystem::create_directories(p.installDirUnix() + "/a.txt");  // cannot be written
  RunOptions o;
  o.args = {"/S"};
  o.env = {{"EK_TEST_AS_STANDARD_USER", "1"}};
  RunResult r = RunSetup(pkg, o);
  // The elevated copy ends with 10; the first instance completes with errors
  // and keeps the log.
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = ReadSetupLog();
  EXPECT_TRUE(Contains(log, "Elevated=1")) << log;
  EXPECT_TRUE(Contains(log, "Unable to create file: " + p.installDirWin() + "\\a.txt")) << log;
  EXPECT_TRUE(Contains(log, "CompletedWithError=1")) << log;
}

// An elevated copy that aborts: its exit code is the first instance's, and
// the one log, the copy's lines included, stays without /L.
TEST_F(Elevation, AFailedElevatedCopyLeavesItsLog) {
  Product p("handoffabort");
  const std::string pkg = Package(p);
  std::filesystem::create_directories(p.installDirUnix() + "/a.txt");  // cannot be written: a silent abort
  RunOptions o;
  o.args = {"/S"};
  o.env = {{"EK_TEST_AS_STANDARD_USER", "1"}};
  RunResult r = RunSetup(pkg, o);
  EXPECT_EQ(r.exitCode, 9);
  const std::string log = ReadSetupLog();
  EXPECT_TRUE(Contains(log, "AdminRights=0")) << log;
  EXPECT_TRUE(Contains(log, "Elevated=1")) << log;
  EXPECT_TRUE(Contains(log, "Unable to create file: " + p.installDirWin() + "\\a.txt")) << log;
  EXPECT_TRUE(Contains(log, "ExitCode=9")) << log;
}

TEST_F(Elevation, HandOffThatCannotStartEndsWith11OrStaysOnTheWelcomeScreen) {
  Product p("handofffail");
  // The hand-off goes through the package's launcher, which is no program:
  // the elevated copy cannot start, as when the user declines the prompt.
  p.AddConfigFile("Launcher.exe", "not a program\r\n");
  const std::string pkg = Package(p, "SetupParameters=-runvialauncher\r\n");
  const std::vector<std::pair<std::string, std::string>> standardUser = {{"EK_TEST_AS_STANDARD_USER", "1"}};
  {
    SCOPED_TRACE("silent: 11, nothing installed, no message");
    RunResult r = RunSetup(pkg, {{"/S"}, 120, "default", false, standardUser});
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_TRUE(r.dialogs.empty());
    EXPECT_FALSE(Exists(p.installDirUnix() + "/a.txt"));
  }
  SCOPED_TRACE("interactive: the message, then the welcome screen again");
  UiSession ui(pkg, {{}, 120, "default", false, standardUser});
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  ui.Click("TFormMain", "BInstall");
  auto box = ui.WaitBoxWith("You don't have enough rights to perform this operation.");
  ASSERT_TRUE(box);
  EXPECT_TRUE(Contains(box->text, "Log in as an administrator or contact your system administrator.")) << box->text;
  EXPECT_EQ(box->buttons, "OK");
  EXPECT_EQ(box->caption, "EkTest handofffail 1.0.0");
  ASSERT_TRUE(ui.Answer("OK"));
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  EXPECT_EQ(ui.Control("TFormMain", "BInstall")["text"], "&Install");
  EXPECT_EQ(ui.Control("TFormMain", "LOptions")["visible"], "1");
  EXPECT_FALSE(Exists(p.installDirUnix() + "/a.txt"));
  ui.Close("TFormMain");
  EXPECT_EQ(ui.WaitExit(), 11);
}

}  // namespace
