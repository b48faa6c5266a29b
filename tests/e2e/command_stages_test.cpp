// The commands of a click, as a user meets them: a stop at CLICK INSTALL
// sends the user to the options and OK then works; a second click while
// the commands still run starts nothing; and a setup that waits for a
// started program leaves the processor to it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ui_test.h"

using namespace e2e;

namespace {

// A command record: command, parameters, window, stage, wait, bitness, elevate.
std::string Command(const std::string& command, const std::string& parameters, const std::string& stage,
                    const std::string& wait = "") {
  return command + "*?" + parameters + "*?HIDE*?" + stage + "*?" + wait + "*?*?";
}

class CommandStages : public UiTest {};

TEST_F(CommandStages, StopAtClickInstallThenAnotherFolderAndOk) {
  Product p("stopok");
  const std::string folder = p.installDirWin() + " Other";
  cleanup_.push_back(UnixPath(folder));
  // The package refuses its default folder: the user is to choose another.
  const std::string pkg =
      Package(p, "", "[Commands]\r\n0=" + Command("IF <InstallDir>=" + p.installDirWin(), "STOP(Choose another folder.)",
                                                  "CLICK INSTALL") + "\r\n");
  UiSession ui(pkg);
  ASSERT_TRUE(ui.WaitForm("TFormMain"));
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  ui.Click("TFormMain", "BInstall");
  ASSERT_TRUE(ui.WaitBoxWith("Choose another folder."));
  ASSERT_TRUE(ui.Answer("OK"));
  // Back on the welcome screen, with the Options link to follow.
  ASSERT_TRUE(ui.Wait("TFormMain", "LOptions", "visible", "1"));
  EXPECT_EQ(ui.Control("TFormMain", "BInstall")["enabled"], "1");

  ui.Click("TFormMain", "LOptions");
  ASSERT_TRUE(ui.WaitForm("TFormOptions"));
  ui.SetText("TFormOptions", "EInstallDir", folder);
  ui.Click("TFormOptions", "ButtonOK");
  ASSERT_TRUE(ui.WaitGone("TFormOptions", 20000)) << "OK after the stop left the dialog open";

  ui.Click("TFormMain", "BInstall");
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "text", "&Finish"));
  ui.Click("TFormMain", "BInstall");
  EXPECT_EQ(ui.WaitExit(), 0);
  EXPECT_TRUE(Exists(UnixPath(folder) + "/readme.txt"));
  EXPECT_FALSE(Exists(p.installDirUnix()));
}

TEST_F(CommandStages, SecondClickDuringASlowDownloadStartsNothing) {
  HttpServer server;
  ASSERT_TRUE(server.running());
  server.AddFile("data.bin", std::string(64000, 'x'));
  Product p("reclick");
  const std::string dir = "C:\\EkTest reclick " + p.guid().substr(1, 8);
  cleanup_.push_back(UnixPath(dir));
  WriteFile(UnixPath(dir) + "/.keep", "");
  // Sixteen pieces a quarter of a second apart: four seconds of download.
  const std::string pkg = Package(
      p, "", "[Commands]\r\n0=" + Command("DOWNLOAD:" + server.Url("slow/data.bin?pieces=16&ms=250"),
                                          dir + "\\data.bin", "CLICK INSTALL") + "\r\n");
  UiSession ui(pkg);
  ASSERT_TRUE(ui.WaitForm("TFormMain"));
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  ui.Click("TFormMain", "BInstall");
  // While the download runs, nothing that could start it again is live.
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "0"));
  auto main = ui.Controls("TFormMain");
  EXPECT_EQ(main["LOptions"]["visible"], "0");
  EXPECT_EQ(main["SpeedButton1"]["enabled"], "0");
  ui.Click("TFormMain", "BInstall");
  EXPECT_TRUE(ui.Keys("TFormMain", {"enter"}));
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "text", "&Finish"));
  ui.Click("TFormMain", "BInstall");
  EXPECT_EQ(ui.WaitExit(), 0);
  size_t downloads = 0;
  for (const auto& request : server.Requests())
    if (request.find("/slow/data.bin") != std::string::npos) ++downloads;
  EXPECT_EQ(downloads, 1u);
  EXPECT_EQ(ReadFile(UnixPath(dir) + "/data.bin").size(), 64000u);
  EXPECT_TRUE(Exists(p.installDirUnix() + "/readme.txt"));
}

// The processor time of a run that waits ten seconds for a program, less
// that of the same run without the wait: what the waiting itself cost.
TEST_F(CommandStages, WaitingForAProgramLeavesTheProcessorAlone) {
  const std::string argdump = WinPath(BuildDir() + "/bin/argdump.exe");
  const std::string dump = BuildDir() + "/e2e-work/cpuwait-" + std::to_string(::getpid());
  WriteFile(dump + "/.keep", "");
  cleanup_.push_back(dump);
  struct Run {
    const char* what;
    bool interactive;
  } runs[] = {{"silent", false}, {"interactive", true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    double cpu[2] = {0, 0};
    for (int waited = 0; waited < 2; ++waited) {
      Product p(std::string("cpuwait") + (run.interactive ? "i" : "s") + std::to_string(waited));
      // After the installation, when no wait label is shown.
      const std::string pkg = Package(
          p, "", "[Commands]\r\n0=" + Command(argdump, "waited", "AFTER INSTALLATION", "YES") + "\r\n");
      RunOptions o;
      o.args = run.interactive ? std::vector<std::string>{} : std::vector<std::string>{"/S"};
      o.pressInstall = run.interactive;
      o.env = {{"EK_ARGDUMP_DIR", WinPath(dump)}, {"EK_ARGDUMP_SLEEP", waited ? "10000" : "0"}};
      const RunResult r = RunSetup(pkg, o);
      ASSERT_EQ(r.exitCode, 0);
      if (waited) {
        EXPECT_GE(r.seconds, 10.0);
      }
      cpu[waited] = r.cpuSeconds;
    }
    EXPECT_LT(cpu[1] - cpu[0], 1.0) << "without the wait " << cpu[0] << " s, with it " << cpu[1] << " s";
  }
}

}  // namespace
