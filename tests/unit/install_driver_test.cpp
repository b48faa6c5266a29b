// The installation in this process, from a package made here: every way it
// ends early (a cancel in the middle of a large file, a file that cannot be
// written, a halt after the installation, a damaged data archive) rolls
// back what was done through the package's own uninstaller, returns its
// exit code instead of ending the process, and leaves nothing open.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../native/zip_fixture.h"
#include "base/ini_document.h"
#include "base/text.h"
#include "base/uninstall_entries.h"
#include "core/setup_state.h"
#include "install/install_driver.h"
#include "platform/file_system.h"
#include "platform/private_folder.h"
#include "platform/system.h"
#include "recording_host.h"
#include "setup_fixture.h"

namespace ek {
namespace {

using test::RemoveTree;

constexpr const wchar_t* kGuid = L"{7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F}";

// Pumps as the window would; `onPump` may act like a user meanwhile.
class ActingHost : public test::RecordingHost {
 public:
  bool Pump() override {
    if (onPump) onPump(*this);
    return RecordingHost::Pump();
  }
  std::function<void(ActingHost&)> onPump;
};

class Installation : public test::SetupStateTest {
 protected:
  void SetUp() override {
    test::SetupStateTest::SetUp();
    scratch_ = std::make_unique<test::ScratchFolder>(L"install");
    temp_ = scratch_->path() + L"\\EKTMP0";
    app_ = scratch_->path() + L"\\Product";
    RemoveTree(app_);  // Wine reuses process numbers: a run before may have left one
    ASSERT_TRUE(platform::CreatePrivateFolder(temp_));
    auto& s = State();
    s.SetupTempDir = temp_;
    s.InstallDir = app_;
    s.Silent = true;
    s.CreateUninstaller = true;
    s.UninstallFile = L"Uninstall.exe";
  }
  void TearDown() override {
    RemoveTree(scratch_->path() + L"\\Product");
    RemoveTree(temp_);
    scratch_.reset();
    test::SetupStateTest::TearDown();
  }

  // A package of the payload files (record i is entry i) and the real
  // uninstaller as the last record; the configuration lists them, with
  // the extra sections given.
  std::wstring Package(const std::vector<fixture::Entry>& files, const std::wstring& sections = L"",
                       bool damaged = false, const std::wstring& setupKeys = L"") {
    std::vector<fixture::Entry> entries = files;
    std::wstring records;
    for (size_t i = 0; i < files.size(); ++i)
      records += ToText(static_cast<int64_t>(i)) + L"=<InstallDir>\\" + Widen(files[i].name) + L"?11\r\n";
    const size_t uninstaller = files.size();
    const auto bytes = platform::ReadWholeFile(FolderPart(platform::ModulePath()) + L"\\Uninstall.exe");
    EXPECT_TRUE(bytes.has_value());
    entries.push_back({std::to_string(uninstaller), bytes.value_or(""), true});
    for (size_t i = 0; i < files.size(); ++i) entries[i].name = std::to_string(i);
    records += ToText(static_cast<int64_t>(uninstaller)) + L"=<InstallDir>\\Uninstall.exe?11\r\n";
    LoadConfig(std::wstring(L"[Setup]\r\nAppName=EkTest driver\r\nGUID=") + kGuid + L"\r\nTotalFiles=" +
               ToText(static_cast<int64_t>(entries.size())) + L"\r\nUninstallIndex=" +
               ToText(static_cast<int64_t>(uninstaller)) + L"\r\n" + setupKeys + L"[Files]\r\n" + records + sections);
    const std::string engine(4096, 'E');
    std::string zip = fixture::MakeZip(entries);
    if (damaged) zip.resize(zip.size() / 2);
    State().EngineSize = engine.size();
    State().DataArchiveSize = zip.size();
    const std::wstring package = scratch_->path() + L"\\setup.exe";
    EXPECT_TRUE(platform::WriteWholeFile(package, engine + zip));
    return package;
  }

  static std::string LogText() {
    std::string t;
    for (const auto& l : State().SetupLog) t += std::string(l.begin(), l.end()) + "\n";
    return t;
  }
  static std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }
  std::wstring At(const std::string& name) const { return app_ + L"\\" + Widen(name); }

  // Nothing of the installation holds a file open: the copy of the archive
  // and every file in the temporary folder can go.
  void ExpectNothingOpen() {
    for (const auto& e : platform::ListDirectory(temp_)) {
      if (!e.isDirectory) {
        EXPECT_TRUE(platform::DeleteFileAt(temp_ + L"\\" + e.name)) << e.name;
      }
    }
  }

  std::unique_ptr<test::ScratchFolder> scratch_;
  std::wstring temp_, app_;
  ActingHost host_;
};

std::string Text(size_t size, char seed) {
  std::string s(size, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>('a' + x % 26);
  }
  return s;
}

TEST_F(Installation, EveryStepRunsAndTheInformationFileIsHandedOver) {
  const std::wstring package = Package({{"a.txt", "alpha", true}, {"b.txt", "beta", false}});
  ASSERT_EQ(RunInstallation(package), 0);
  EXPECT_EQ(platform::ReadWholeFile(At("a.txt")).value_or(""), "alpha");
  EXPECT_EQ(platform::ReadWholeFile(At("b.txt")).value_or(""), "beta");
  EXPECT_TRUE(platform::FileExists(At("Uninstall.ini")));
  EXPECT_TRUE(State().InstallationCompleted);
  ExpectNothingOpen();
}

// A stop after the installation abandons nothing: the installation stands,
// and the uninstallation's commands of the records after it are recorded.
TEST_F(Installation, AStopAfterTheInstallationKeepsItAndItsUninstallCommands) {
  const std::wstring package = Package({{"a.txt", "alpha", false}},
                                       L"[Commands]\r\n0=IF 1=1*?STOP()*?HIDE*?AFTER INSTALLATION*?*?*?\r\n"
                                       L"1=cleanup.exe*?/x*?HIDE*?BEFORE UNINSTALLATION*?*?*?\r\n");
  ASSERT_EQ(RunInstallation(package), 0);
  EXPECT_TRUE(platform::FileExists(At("a.txt")));
  bool ok = false;
  IniDocument info;
  info.Parse(platform::ReadTextFile(At("Uninstall.ini"), TextEncoding::Utf8, &ok).text);
  ASSERT_TRUE(ok);
  const auto commands = uninstall::ListValues(info, uninstall::kExecBeforeUninstall.section);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(Contains(commands[0], L"cleanup.exe")) << commands[0];
}

// An unticked component excludes the files its contents name, and only
// when the contents are a field: followed by another separator.
TEST_F(Installation, UntickedComponentsExcludeWhatTheirContentsFieldNames) {
  struct Case {
    const wchar_t* record;
    bool excluded;
  } cases[] = {
      {L"Docs*?The manual*?docs*?", true},
      {L"Docs*?The manual*?docs*?$SIZE*?", true},
      {L"Docs*?The manual*?docs", false},  // the last text of the record: no contents
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record, c.record + std::wcslen(c.record)));
    RemoveTree(app_);
    const std::wstring package = Package({{"docs\\manual.txt", "read me", false}, {"app.txt", "app", false}},
                                         std::wstring(L"[Components]\r\n0=") + c.record + L"\r\n");
    auto& o = State().Options;
    o.GroupBox4.visible = true;
    o.CheckListBox1 = {ComponentItem{L"Docs", false, true}};
    ASSERT_EQ(RunInstallation(package), 0);
    EXPECT_EQ(platform::FileExists(At("docs\\manual.txt")), !c.excluded);
    EXPECT_TRUE(platform::FileExists(At("app.txt")));
    State().InstallationCompleted = false;
  }
}

// Enough small files for the stage to make them ahead of their turn, on two
// threads, in three folders taken in turn.
std::vector<fixture::Entry> ManyFiles(size_t count) {
  std::vector<fixture::Entry> files;
  for (size_t i = 0; i < count; ++i)
    files.push_back({"d" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".txt",
                     "file " + std::to_string(i) + Text(100 + i * 37 % 3000, static_cast<char>(i)), i % 2 == 0});
  return files;
}

// What the user and the uninstaller see follows the records, however the
// files were made: the information file lists them in the records' order,
// and of two records with one destination the later one's file stays.
TEST_F(Installation, FilesMadeAheadAreRecordedInTheRecordsOrder) {
  auto files = ManyFiles(300);
  files[201].name = "D1\\F100.TXT";  // the destination of record 100, spelled otherwise
  files[201].data = "the later record's";
  const std::wstring package = Package(files);
  ASSERT_EQ(RunInstallation(package), 0) << LogText();
  for (size_t i = 0; i < files.size(); ++i) {
    if (i != 100) {
      EXPECT_EQ(platform::ReadWholeFile(At(files[i].name)).value_or(""), files[i].data) << i;
    }
  }
  bool ok = false;
  IniDocument info;
  info.Parse(platform::ReadTextFile(At("Uninstall.ini"), TextEncoding::Utf8, &ok).text);
  ASSERT_TRUE(ok);
  std::vector<std::wstring> expected;
  for (const auto& f : files) expected.push_back(At(f.name));
  auto listed = uninstall::ListValues(info, uninstall::kFiles.section);
  ASSERT_GE(listed.size(), expected.size());
  listed.resize(expected.size());
  EXPECT_EQ(listed, expected);
  ExpectNothingOpen();
}

// A file that cannot be written among files made ahead (a folder record
// made a folder of its name): a silent run rolls back, also the files that
// were made ahead of their turn and never had it (a large file before it
// keeps its turn from coming early); with -silentignoreerror that one file
// is left out and the rest installed.
TEST_F(Installation, AFileThatCannotBeWrittenAmongFilesMadeAhead) {
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "-silentignoreerror" : "silent");
    RemoveTree(app_);
    State().HadErrors = false;
    State().InstallationCompleted = false;
    auto files = ManyFiles(400);
    files[3] = {"d0\\f150.txt\\", "", false};
    files[140].data = Text(6 * 1024 * 1024, 'B');  // made by the worker alone, while files after it are made here
    const std::wstring package =
        Package(files, L"", false, ignore ? L"SetupParameters=-silentignoreerror\r\n" : L"");
    EXPECT_EQ(RunInstallation(package), ignore ? 0 : 9) << LogText();
    EXPECT_TRUE(State().HadErrors);
    EXPECT_TRUE(ignore || !platform::PathExists(app_)) << LogText();
    size_t present = 0;
    for (size_t i = 0; i < files.size(); ++i) present += i != 3 && i != 150 && platform::FileExists(At(files[i].name));
    EXPECT_EQ(present, ignore ? files.size() - 2 : 0u);
    if (ignore) {
      bool ok = false;
      IniDocument info;
      info.Parse(platform::ReadTextFile(At("Uninstall.ini"), TextEncoding::Utf8, &ok).text);
      auto listed = uninstall::ListValues(info, uninstall::kFiles.section);
      std::vector<std::wstring> expected;
      for (size_t i = 0; i < files.size(); ++i)
        if (i != 3 && i != 150) expected.push_back(At(files[i].name));
      ASSERT_GE(listed.size(), expected.size());
      listed.resize(expected.size());
      EXPECT_EQ(listed, expected);
    }
    ExpectNothingOpen();
  }
}

// How an installation is made to end early.
struct EarlyEnd {
  const char* what;
  const wchar_t* sections;
  bool cancelDuringLargeFile;
  bool blockB;  // a folder where b.txt is to go: it cannot be written
  bool damaged;
  int exitCode;
  bool beyondTheFile = false;  // the trailer's size reaches past the setup file's end
};

const EarlyEnd kEarlyEnds[] = {
    // The close question answered Yes while the large file is written: it
    // completes, then the stage ends before the next record.
    {"CancelDuringALargeFile", L"", true, false, false, 9},
    {"AFileASilentRunCannotWrite", L"", false, true, false, 9},
    {"AHaltAfterTheInstallation", L"[Commands]\r\n0=IF 1=1*?HALT()*?HIDE*?AFTER INSTALLATION*?*?*?\r\n", false, false,
     false, 9},
    {"ADamagedDataArchive", L"", false, false, true, 1},
    {"ADataArchiveBeyondTheSetupFile", L"", false, false, false, 1, true},
};

class EarlyEnds : public Installation, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(EarlyEnds, RollBackAndLeaveNothingOpen) {
  const EarlyEnd& c = GetParam();
  // Large enough for many pieces, with pumps between them.
  const std::wstring package = Package(
      {{"a.txt", "alpha", false}, {"large.bin", Text(24 * 1024 * 1024, 'L'), true}, {"b.txt", "beta", false}},
      c.sections, c.damaged);
  if (c.beyondTheFile) State().DataArchiveSize += 1000;
  if (c.blockB) {
    ASSERT_TRUE(platform::CreateDirectoryTree(At("b.txt")));
  }
  if (c.cancelDuringLargeFile)
    host_.onPump = [this](ActingHost&) {
      if (platform::FileExists(At("large.bin"))) State().CancelRequested = true;
    };
  EXPECT_EQ(RunInstallation(package), c.exitCode);
  host_.onPump = nullptr;
  // Rolled back by the uninstaller: what the installation made is gone.
  for (const char* name : {"a.txt", "large.bin", "b.txt", "Uninstall.ini"})
    EXPECT_FALSE(platform::FileExists(At(name))) << name << "\n" << LogText();
  EXPECT_FALSE(State().InstallationCompleted);
  EXPECT_TRUE(State().HadErrors || c.exitCode == 1);
  // The journal is gone: nothing is left for a later run to finish.
  EXPECT_FALSE(platform::FileExists(temp_ + L"\\ekjournal.log"));
  ExpectNothingOpen();
  if (c.blockB) {
    EXPECT_TRUE(platform::RemoveDirectoryAt(At("b.txt")));
  }
}

INSTANTIATE_TEST_SUITE_P(Installation, EarlyEnds, ::testing::ValuesIn(kEarlyEnds),
                         [](const ::testing::TestParamInfo<EarlyEnd>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace ek
