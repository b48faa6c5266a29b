// What a package author meets first: the starter product of `ekbuild new`
// builds and installs under Wine as it stands, and its uninstaller leaves
// the prefix as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "harness.h"
#include "package_builder.h"
#include "package_checks.h"
#include "setup_run_test.h"
#include "starter_product.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

using Authoring = SetupRunTest;

TEST_F(Authoring, TheStarterProductInstallsAndUninstallsAsItStands) {
  const std::string dir = BuildDir() + "/e2e-work/starter-" + std::to_string(::getpid());
  RemoveAll(dir);
  cleanup_.push_back(dir);
  const std::string name = "EkTest starter " + ekbuild::NewGuid().substr(1, 8);
  std::string error;
  ASSERT_TRUE(ekbuild::WriteStarterProduct(dir, name, error)) << error;
  const std::string guid = ReadIni(dir + "/config/eksetup.ini")["Setup"]["GUID"];
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_NE(guid, ekbuild::NewGuid());  // every product gets a key of its own
  // A folder that holds a product already is never written over.
  EXPECT_FALSE(ekbuild::WriteStarterProduct(dir, "another", error));
  EXPECT_EQ(ReadIni(dir + "/config/eksetup.ini")["Setup"]["AppName"], name);
  const std::string installDir = "C:\\Program Files\\" + name;
  cleanup_.push_back(UnixPath(installDir));
  regKeys_.push_back("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + guid);

  for (const auto& f : ekbuild::CheckConfiguration(dir)) ADD_FAILURE() << ekbuild::FormatFinding(f);

  ekbuild::BuildOptions o;
  o.engine = EnginePath();
  o.uninstaller = UninstallerPath();
  o.output = dir + "/out/setup.exe";
  fs::create_directories(dir + "/out");
  ASSERT_TRUE(ekbuild::LoadProductFolder(dir, o, error) && ekbuild::BuildPackage(o, error)) << error;

  const Snapshot before = TakeSnapshot();
  RunResult r = RunSetup(o.output, {{"/S", "/L"}});
  ASSERT_EQ(r.exitCode, 0) << ReadSetupLog();
  EXPECT_TRUE(r.dialogs.empty());
  EXPECT_TRUE(Contains(ReadFile(UnixPath(installDir) + "/readme.txt"), "stands for your product"));
  EXPECT_EQ(RegValue("HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + guid, "DisplayName"), name);
  // The common programs menu (CSIDL 23) holds the group.
  const std::string link = Probe({"folder", "23"})["path"] + "\\" + name + "\\" + name + ".lnk";
  EXPECT_EQ(Probe({"link", link})["target"], installDir + "\\readme.txt");

  RunWine(UnixPath(installDir) + "/Uninstall.exe", {{"/S"}});
  for (int i = 0; i < 100 && Exists(UnixPath(installDir)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(SnapshotDiff(before, TakeSnapshot()), "");
}

}  // namespace
