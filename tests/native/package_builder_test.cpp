// The package builder natively: files.lst read into records, packages read
// back as the engine reads them, the same bytes from the same product, and
// the 4 GiB limit.
#include <gtest/gtest.h>

#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/ini_document.h"
#include "base/package_trailer.h"
#include "base/text.h"
#include "base/zip_reader.h"
#include "package_builder.h"
#include "file_fixture.h"
#include "zip_fixture.h"
#include "zip_writer.h"

namespace fs = std::filesystem;
using ek::fixture::MemorySource;
using ek::fixture::StringSink;

namespace {

// Reads the file whole as bytes; a file that cannot be opened gives an empty string rather than an
// error, so a missing package shows up as a failed trailer check.
std::string ReadAll(const std::string& path) { return ek::fixture::ReadFileText(path); }
// Creates any missing parent folders first, so callers can write to paths such as
// product/config/eksetup.ini without making the folders themselves.
void WriteAll(const std::string& path, const std::string& bytes) { ek::fixture::WriteFileText(path, bytes); }

// Sets both the access and the modification time to t seconds since the epoch.
void SetTime(const std::string& path, int64_t t) {
  utimbuf b{static_cast<time_t>(t), static_cast<time_t>(t)};
  // A fatal assertion inside a void helper returns only from this helper, so the calling test goes
  // on after a failed utime.
  ASSERT_EQ(::utime(path.c_str(), &b), 0) << path;
}

// 2021-07-14 13:45:30, local time.
int64_t FileStamp() {
  // Value-initialised, so the fields left unset here, such as the weekday and day of year, start
  // at zero.
  std::tm t{};
  t.tm_year = 121;
  t.tm_mon = 6;
  t.tm_mday = 14;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 30;
  // A negative tm_isdst lets mktime decide whether daylight saving applies on that date, so the
  // result is that wall-clock time in the machine's zone in any season.
  t.tm_isdst = -1;
  // The seconds depend on the local zone, so every test derives its expected times from this same
  // value and never from a constant.
  return std::mktime(&t);
}

// Sets SOURCE_DATE_EPOCH for a scope (or clears it), and puts back what was.
class EpochScope {
 public:
  // A null value unsets the variable, so a build runs as if SOURCE_DATE_EPOCH had never been set.
  explicit EpochScope(const char* value) {
    // The previous value is copied into a string before setenv or unsetenv runs, because the
    // pointer getenv returned may not survive those calls.
    if (const char* was = std::getenv("SOURCE_DATE_EPOCH")) was_ = was;
    if (value) ::setenv("SOURCE_DATE_EPOCH", value, 1);
    else ::unsetenv("SOURCE_DATE_EPOCH");
  }
  // Puts back the earlier value, or removes the variable if there was none, so one case's epoch
  // cannot leak into the next case or test.
  ~EpochScope() {
    if (was_) ::setenv("SOURCE_DATE_EPOCH", was_->c_str(), 1);
    else ::unsetenv("SOURCE_DATE_EPOCH");
  }

 private:
  // Empty when the variable was unset; a variable that was set to an empty string is kept as an
  // empty string, which is not the same as unset.
  std::optional<std::string> was_;
};

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name combines the process id and the test's name, so tests in one run and
    // concurrent runs of the suite each get a folder of their own.
    dir_ = (fs::path(::testing::TempDir()) / ("ekbuild-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    // Leftovers from an earlier run with the same pid and test name are removed first, so each
    // test starts with an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A failed test keeps its folder so the files can be inspected; a passing test removes it.
    if (!HasFailure()) fs::remove_all(dir_);
  }
  std::string dir_;
};

// A package read back as the engine reads it: the trailer, the
// configuration archive before it, the data archive where eksetup.ini says.
struct Package {
  // Text of eksetup.ini from the configuration archive; empty when that archive has no such entry.
  std::string ini;
  std::vector<ek::ZipEntry> data, config;
  std::map<std::string, std::string> dataBytes;  // entry name -> contents
};

// Checks the layout from the end backwards: the trailer closes the file, the configuration archive
// lies just before it, and the engine and data sizes come from the [Setup] section of eksetup.ini.
Package ReadPackage(const std::string& path) {
  Package p;
  const std::string bytes = ReadAll(path);
  MemorySource whole(bytes);
  const ek::TrailerScan t = ek::ScanTrailer(whole);
  // EXPECT rather than ASSERT, because a helper that returns a value cannot use fatal assertions;
  // the empty Package it returns makes the caller's later checks fail.
  EXPECT_TRUE(t.found);
  if (!t.found) return p;
  EXPECT_EQ(t.position + ek::kTrailerSize, bytes.size());
  // The configuration archive ends where the trailer begins. For example, a trailer at 1,500,000
  // with configSize 4,000 gives the bytes from 1,496,000 up to 1,500,000.
  MemorySource config(bytes.substr(t.position - static_cast<uint64_t>(t.configSize), static_cast<size_t>(t.configSize)));
  ek::ZipReader cr;
  EXPECT_EQ(cr.Open(config), ek::ZipError::None);
  p.config = cr.Entries();
  if (const ek::ZipEntry* e = cr.Find(L"eksetup.ini")) {
    StringSink s;
    EXPECT_EQ(cr.Extract(*e, s), ek::ZipError::None);
    p.ini = s.out;
  }
  ek::IniDocument ini;
  ini.Parse(ek::Utf8ToWide(p.ini));
  // A missing or unparsable value becomes 0, and the sum check below then reports the mismatch.
  const uint64_t engine = static_cast<uint64_t>(ek::ParseInt64(ini.ReadString(L"Setup", L"EngineSize")).value_or(0));
  const uint64_t data = static_cast<uint64_t>(ek::ParseInt64(ini.ReadString(L"Setup", L"EKDataFileSize")).value_or(0));
  // The engine, the data archive and the configuration archive must fill everything before the
  // trailer, with no gap and no overlap.
  EXPECT_EQ(engine + data + static_cast<uint64_t>(t.configSize), t.position);
  // The data archive begins right after the engine's bytes.
  MemorySource dataSource(bytes.substr(engine, data));
  ek::ZipReader dr;
  EXPECT_EQ(dr.Open(dataSource), ek::ZipError::None);
  p.data = dr.Entries();
  for (const auto& e : p.data) {
    StringSink s;
    EXPECT_EQ(dr.Extract(e, s), ek::ZipError::None);
    // Keyed by the entry name in UTF-8; the tests look entries up by record index, such as "3" or
    // "12", because that is how data entries are named.
    p.dataBytes[ek::WideToUtf8(e.name)] = s.out;
  }
  return p;
}

// The [Files] records of a configuration, "i=destination?flags" each.
std::vector<std::string> FilesRecords(const std::string& iniText) {
  // Assumes CR LF line ends and that [Files] is the last section, since every line after its
  // header, up to the end of the text, is taken as a record.
  std::vector<std::string> out;
  const size_t at = iniText.find("[Files]\r\n");
  if (at == std::string::npos) return out;
  // 9 is the length of "[Files]\r\n", so p starts at the first record.
  size_t p = at + 9;
  while (p < iniText.size()) {
    const size_t e = iniText.find("\r\n", p);
    out.push_back(iniText.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

class ProductTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A stand-in engine: the builder copies its bytes, and the trailer scan
    // needs a file of at least a million bytes.
    std::mt19937 rng(5);
    // A fixed seed gives the same engine bytes in every run and every test, so two builds copy
    // identical engines.
    std::string engine(1000100, '\0');
    for (auto& c : engine) c = static_cast<char>(rng());
    engine_ = dir_ + "/Setup.exe";
    WriteAll(engine_, engine);
    uninstaller_ = dir_ + "/Uninstall.exe";
    WriteAll(uninstaller_, "MZ uninstaller stand-in");
    // The uninstaller gets the same time as the payload files, because the time test expects every
    // data entry to carry the file's stamp, and the uninstaller is one of them.
    SetTime(uninstaller_, FileStamp());
  }

  // A product with every kind of files.lst line; its files made in the
  // order given (the listing order of many file systems follows it) and all
  // with one time.
  void MakeProduct(const std::string& product, bool reverse) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"config/eksetup.ini", "[Setup]\r\nAppName=Repro\r\nAppVersion=1.0\r\nTotalSize=7\r\n"},
        {"config/Englishek.lng", "[Language]\r\nName=English\r\n"},
        {"config/eklogo.png", std::string(3000, '\x89')},
        {"files/readme.txt", "read me\r\n"},
        {"files/bin/app.exe", std::string(5000, 'A')},
        {"files/bin/lib/deep/data.bin", std::string(2500000, 'd') + "end"},  // pieces
        {"files/bin/z.dll", "zzz"},
        {"files/bin/a.dll", "aaa"},
        {"files/bin/app.pdb", "debug"},
        {"files/docs/caf\xC3\xA9 men\xC3\xBC.txt", "menu"},
        {"files/docs/guide/intro.txt", "intro"},
        {"files/docs/guide/b.txt", "b"},
        {"files/docs/guide/a.txt", "a"},
        {"files/docs/notes.md", "notes"},
    };
    // Creating the files in reverse order checks that the package does not depend on the order in
    // which the folder is listed.
    if (reverse) std::reverse(files.begin(), files.end());
    for (const auto& [rel, bytes] : files) WriteAll(product + "/" + rel, bytes);
    // An empty folder, which must come out as a folder record with a trailing backslash.
    fs::create_directories(product + "/files/bin/plugins");
    // Fields are source|destination|flags and then optional fields. The lines cover a comment, one
    // file, a folder with a !*.pdb exclusion, a ** pattern with the R attribute, a folder record
    // from "-", and an add-on.
    WriteAll(product + "/files.lst",
             "# the payload\r\n"
             "files/readme.txt|<InstallDir>\\readme.txt|11\r\n"
             "files/bin|<InstallDir>\\bin\\|11|!*.pdb\r\n"
             "files/docs/**/*.txt|<InstallDir>\\docs\\|21|R\r\n"
             "-|<InstallDir>\\logs\\|11\r\n"
             "files/docs/notes.md|<InstallDir>\\notes.md|11|addon\r\n");
    // The times are set only after every file is written, because writing a file sets its
    // modification time to the present.
    for (const auto& [rel, bytes] : files) SetTime(product + "/" + rel, FileStamp());
  }

  // LoadProductFolder fills the options from the product folder before BuildPackage uses them; &&
  // skips the build when loading fails, and error then holds the first failure.
  bool Build(const std::string& product, const std::string& out, std::string& error, bool store = false) {
    ekbuild::BuildOptions o;
    o.engine = engine_;
    o.uninstaller = uninstaller_;
    o.output = out;
    o.store = store;
    return ekbuild::LoadProductFolder(product, o, error) && ekbuild::BuildPackage(o, error);
  }

  std::string engine_, uninstaller_;
};

}  // namespace

TEST_F(ProductTest, TheSameProductGivesTheSameBytes) {
  // Clears any SOURCE_DATE_EPOCH from the environment, so times come from the files themselves.
  EpochScope noEpoch(nullptr);
  // Two products in folders of different depth, created in opposite orders, must still give
  // identical packages.
  const std::string a = dir_ + "/one/product", b = dir_ + "/elsewhere/deeper/copy";
  MakeProduct(a, false);
  MakeProduct(b, true);
  std::string error;
  ASSERT_TRUE(Build(a, dir_ + "/out1/setup.exe", error)) << error;
  // Waits longer than the two-second resolution of DOS times, so any time taken from the clock
  // during a build would differ between the two builds.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  ASSERT_TRUE(Build(b, dir_ + "/out2/other-name.exe", error)) << error;
  const std::string first = ReadAll(dir_ + "/out1/setup.exe");
  // EXPECT_TRUE on == instead of EXPECT_EQ, so a failure does not print two multi-megabyte
  // strings.
  EXPECT_TRUE(first == ReadAll(dir_ + "/out2/other-name.exe"));
  // Nothing of where it was built.
  EXPECT_EQ(first.find(dir_), std::string::npos);

  // And it is the package it should be: records in byte order of their
  // paths below a folder or a pattern, in list order otherwise, add-ons
  // last; the uninstaller after them.
  const Package p = ReadPackage(dir_ + "/out1/setup.exe");
  // Below bin the paths sort by byte: a.dll, app.exe, lib, plugins, z.dll, with app.pdb excluded.
  // In docs, "caf\xC3\xA9" sorts before "guide" because 'c' < 'g'.
  EXPECT_EQ(FilesRecords(p.ini), (std::vector<std::string>{
                                     "0=<InstallDir>\\readme.txt?11",
                                     "1=<InstallDir>\\bin\\a.dll?11",
                                     "2=<InstallDir>\\bin\\app.exe?11",
                                     "3=<InstallDir>\\bin\\lib\\deep\\data.bin?11",
                                     "4=<InstallDir>\\bin\\plugins\\?11",
                                     "5=<InstallDir>\\bin\\z.dll?11",
                                     "6=<InstallDir>\\docs\\caf\xC3\xA9 men\xC3\xBC.txt?21",
                                     "7=<InstallDir>\\docs\\guide\\a.txt?21",
                                     "8=<InstallDir>\\docs\\guide\\b.txt?21",
                                     "9=<InstallDir>\\docs\\guide\\intro.txt?21",
                                     "10=<InstallDir>\\logs\\?11",
                                     "11=<InstallDir>\\notes.md?11",
                                     "12=<InstallDir>\\Uninstall.exe?11",
                                 }));
  // 13 records, of which 11 have a source file; the folder records 4 and 10 do not.
  EXPECT_NE(p.ini.find("TotalFiles=13\r\n"), std::string::npos);
  EXPECT_NE(p.ini.find("SourceFiles=11\r\n"), std::string::npos);
  EXPECT_NE(p.ini.find("UninstallIndex=12\r\n"), std::string::npos);
  EXPECT_NE(p.ini.find("TotalSize=7\r\n"), std::string::npos);  // the author's own stays
  EXPECT_NE(p.ini.find("AddonSize=28\r\n"), std::string::npos);
  // Folder records have no entry; every other record's entry is its file.
  ASSERT_EQ(p.data.size(), 11u);
  // Folder records have no data entry, so both record 4 (bin\plugins) and record 10 (logs) are
  // absent.
  EXPECT_EQ(p.dataBytes.count("4"), 0u);
  EXPECT_EQ(p.dataBytes.count("10"), 0u);
  // The file of more than 2.5 MB is extracted whole, ending included.
  EXPECT_EQ(p.dataBytes.at("3"), std::string(2500000, 'd') + "end");
  EXPECT_EQ(p.dataBytes.at("6"), "menu");
  EXPECT_EQ(p.dataBytes.at("12"), "MZ uninstaller stand-in");
  for (const auto& e : p.data) {
    if (e.name == L"7") {
      // The low byte of a ZIP entry's external attributes holds the DOS attributes; 0x01 is
      // read-only, which comes from the R field on the docs line that produced record 7.
      EXPECT_EQ(e.externalAttributes & 0xFF, 0x01u);  // R
    }
  }
  // Configuration entries come in this order: eksetup.ini first, then the language file and the
  // logo.
  ASSERT_EQ(p.config.size(), 3u);
  EXPECT_EQ(p.config[0].name, L"eksetup.ini");
  EXPECT_EQ(p.config[1].name, L"Englishek.lng");
  EXPECT_EQ(p.config[2].name, L"eklogo.png");
}

TEST_F(ProductTest, TimesComeFromTheFilesOrTheSourceDateEpoch) {
  const int64_t stamp = FileStamp();
  // One epoch an hour before the files' stamp and one 30 days after it, so the epoch falls on each
  // side of the files' time.
  const std::string earlier = std::to_string(stamp - 3600), later = std::to_string(stamp + 30 * 86400);
  struct Case {
    const char* what;
    const char* epoch;
    ekbuild::DosTime file, made;  // of a payload file, of eksetup.ini
  } cases[] = {
      {"no epoch: the file's own, a fixed date", nullptr, ekbuild::ToDosTime(stamp), ekbuild::kFixedDosTime},
      {"an earlier epoch clamps the files", earlier.c_str(), ekbuild::ToDosTime(stamp - 3600),
       ekbuild::ToDosTime(stamp - 3600)},
      {"a later epoch leaves them", later.c_str(), ekbuild::ToDosTime(stamp), ekbuild::ToDosTime(stamp + 30 * 86400)},
  };
  const std::string product = dir_ + "/product";
  MakeProduct(product, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Scoped to one iteration, so each case's epoch is removed again before the next case is
    // built.
    EpochScope epoch(c.epoch);
    std::string error;
    ASSERT_TRUE(Build(product, dir_ + "/setup.exe", error)) << error;
    const Package p = ReadPackage(dir_ + "/setup.exe");
    ASSERT_FALSE(p.data.empty());
    for (const auto& e : p.data) {
      // Holds for every data entry, the uninstaller included, because SetUp stamped it with the
      // same time.
      EXPECT_EQ(e.dosTime, c.file.time);
      EXPECT_EQ(e.dosDate, c.file.date);
    }
    ASSERT_EQ(p.config.size(), 3u);
    // eksetup.ini carries the fixed time when no epoch is set, and the epoch's time when one is.
    EXPECT_EQ(p.config[0].dosTime, c.made.time);
    EXPECT_EQ(p.config[0].dosDate, c.made.date);
    // Only the date is compared for the language file, and it follows the same rule as the payload
    // files.
    EXPECT_EQ(p.config[1].dosDate, c.file.date);
  }
  // A value that is not a number must make the build fail, with an error that names the variable.
  EpochScope bad("yesterday");
  std::string error;
  EXPECT_FALSE(Build(product, dir_ + "/setup.exe", error));
  EXPECT_NE(error.find("SOURCE_DATE_EPOCH"), std::string::npos) << error;
}

TEST(SetupSize, FourGibibytesOrMoreAreRefusedWithTheWayOut) {
  constexpr uint64_t k4G = uint64_t{1} << 32;
  struct Case {
    const char* what;
    uint64_t engine, data, config;
    bool fits;
  } cases[] = {
      {"a usual package", 2000000, 300000000, 50000, true},
      {"one byte below 4 GiB with the trailer", 2000000, k4G - 1 - 2000000 - 50000 - 13, 50000, true},
      {"4 GiB exactly", 2000000, k4G - 2000000 - 50000 - 13, 50000, false},
      {"far beyond", 2000000, 6 * k4G, 50000, false},
      {"sizes that wrap around", 2000000, UINT64_MAX - 100, 50000, false},
      {"a configuration archive of 10 digits", 2000000, 1000, 1000000000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // The table puts the limit at engine + data + config + 13 < 2^32. For example, "one byte
    // below" adds up to exactly 2^32 − 1 and fits, while "4 GiB exactly" adds up to 2^32 and is
    // refused.
    EXPECT_EQ(ekbuild::CheckSetupSize(c.engine, c.data, c.config, error), c.fits);
    // The wording of the message is checked only for size failures; the case with a ten-digit
    // configuration size is checked only for being refused.
    if (!c.fits && c.config < 1000000000) {
      for (const char* says : {"4 GiB", "Windows", "32 bits", "PackageType=1", "DataFileName", "7-Zip"})
        EXPECT_NE(error.find(says), std::string::npos) << says << " in: " << error;
    }
  }
}

TEST_F(ProductTest, APayloadBeyond4GibibytesIsRefusedBeforeAnythingIsWritten) {
  const std::string product = dir_ + "/product";
  WriteAll(product + "/config/eksetup.ini", "[Setup]\r\nAppName=Big\r\n");
  // Sparse: takes no room on the disk, and is never read.
  WriteAll(product + "/big.bin", "");
  // Resizing creates a file just over 4 GiB without writing its contents, so on most file systems
  // it takes no disk space.
  fs::resize_file(product + "/big.bin", (uint64_t{1} << 32) + 1);
  WriteAll(product + "/files.lst", "big.bin|<InstallDir>\\big.bin|11\n");
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  // Stored, so compression cannot shrink the payload, and the builder must refuse it from the
  // file's size alone.
  EXPECT_FALSE(Build(product, dir_ + "/setup.exe", error, /*store=*/true));
  // Finishing within five seconds shows that the file's contents were never read.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(error.find("PackageType=1"), std::string::npos) << error;
  // A refused build leaves no partial output file behind.
  EXPECT_FALSE(fs::exists(dir_ + "/setup.exe"));
}

TEST(FilesPattern, MatchesNamesAndFolders) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  } cases[] = {
      {"*.txt", "a.txt", true},
      {"*.txt", "docs/a.txt", false},  // "*" stays within a name
      {"**/*.txt", "a.txt", true},     // "**" may be no folder at all
      {"**/*.txt", "x/y/a.txt", true},
      {"docs/**", "docs/a/b.c", true},
      {"docs/**/x", "docs/x", true},
      {"docs/**/x", "other/x", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"caf\xC3\xA9*", "caf\xC3\xA9 men\xC3\xBC.txt", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ekbuild::MatchPattern(c.pattern, c.path), c.matches) << c.pattern << " ~ " << c.path;
  }
}

class FilesListTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Each file holds its own relative path as its contents, so an entry's bytes show which file
    // it came from.
    for (const char* f : {"a.txt", "b.dat", "docs/readme.txt", "docs/old.bak", "docs/guide/intro.txt",
                          "docs/guide/img.png", "bin/app.exe", "bin/app.pdb", "bin/sub/x.dll", "bin/debug/y.dll",
                          "caf\xC3\xA9/men\xC3\xBC.txt"})
      WriteAll(dir_ + "/files/" + f, f);
    // Two empty folders: plugins inside a tree that has files, and empty standing alone.
    fs::create_directories(dir_ + "/files/bin/plugins");
    fs::create_directories(dir_ + "/files/empty");
  }
  // "SOURCE > DESTINATION FLAGS[ R][ addon]", the source below the product folder.
  std::vector<std::string> Records(const ekbuild::PayloadList& list) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.size(); ++i) {
      const auto r = list[i];
      std::string source(r.source);
      // Removes the temporary folder prefix so the records do not depend on dir_. Folder records
      // have an empty source, which leaves the text before " > " empty.
      if (source.rfind(dir_ + "/", 0) == 0) source.erase(0, dir_.size() + 1);
      // Bit 0 of the attributes is the one the R field sets.
      out.push_back(source + " > " + std::string(r.destination) + " " + std::string(r.flags) +
                    (r.attributes & 1 ? " R" : "") + (r.addon ? " addon" : ""));
    }
    return out;
  }
};

TEST_F(FilesListTest, LinesBecomeRecords) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> records;
    std::vector<std::string> warnings;
  } cases[] = {
      {"one file, as ever", "files/a.txt|<InstallDir>\\a.txt|11", {"files/a.txt > <InstallDir>\\a.txt 11"}, {}},
      {"a folder record", "-|<InstallDir>\\logs\\|11", {" > <InstallDir>\\logs\\ 11"}, {}},
      {"a folder: its whole tree, empty folders as folder records",
       "files/bin|<InstallDir>\\bin\\|11",
       {"files/bin/app.exe > <InstallDir>\\bin\\app.exe 11", "files/bin/app.pdb > <InstallDir>\\bin\\app.pdb 11",
        "files/bin/debug/y.dll > <InstallDir>\\bin\\debug\\y.dll 11", " > <InstallDir>\\bin\\plugins\\ 11",
        "files/bin/sub/x.dll > <InstallDir>\\bin\\sub\\x.dll 11"},
       {}},
      {"an empty folder", "files/empty/|<InstallDir>\\e\\|11", {" > <InstallDir>\\e\\ 11"}, {}},
      {"** at any depth, below the fixed part",
       "files/docs/**/*.txt|<InstallDir>\\docs\\|21|R",
       {"files/docs/guide/intro.txt > <InstallDir>\\docs\\guide\\intro.txt 21 R",
        "files/docs/readme.txt > <InstallDir>\\docs\\readme.txt 21 R"},
       {}},
      {"* within one folder", "files/*.txt|<InstallDir>\\|11", {"files/a.txt > <InstallDir>\\a.txt 11"}, {}},
      {"? for one character",
       "files/?.*|<InstallDir>\\|11|addon",
       {"files/a.txt > <InstallDir>\\a.txt 11 addon", "files/b.dat > <InstallDir>\\b.dat 11 addon"},
       {}},
      {"exclusions by name at any depth, a folder whole",
       "files/bin|<InstallDir>\\bin\\|11|!*.pdb|!debug",
       {"files/bin/app.exe > <InstallDir>\\bin\\app.exe 11", " > <InstallDir>\\bin\\plugins\\ 11",
        "files/bin/sub/x.dll > <InstallDir>\\bin\\sub\\x.dll 11"},
       {}},
      {"an exclusion by path below the folder",
       "files/docs|<InstallDir>\\d\\|11|!guide/*.png",
       {"files/docs/guide/intro.txt > <InstallDir>\\d\\guide\\intro.txt 11",
        "files/docs/old.bak > <InstallDir>\\d\\old.bak 11", "files/docs/readme.txt > <InstallDir>\\d\\readme.txt 11"},
       {}},
      {"an exclusion that leaves out nothing is a warning",
       "\n# a comment\nfiles/docs/guide|<InstallDir>\\g\\|11|!*.zip",
       {"files/docs/guide/img.png > <InstallDir>\\g\\img.png 11",
        "files/docs/guide/intro.txt > <InstallDir>\\g\\intro.txt 11"},
       {"files.lst:3: warning: !*.zip excludes nothing"}},
      {"non-ASCII names", "files/caf\xC3\xA9|<InstallDir>\\c\\|11",
       {"files/caf\xC3\xA9/men\xC3\xBC.txt > <InstallDir>\\c\\men\xC3\xBC.txt 11"}, {}},
      {"lines keep their order",
       "files/b.dat|<InstallDir>\\b|11\r\nfiles/*.txt|<InstallDir>\\t\\|11\r\n-|<InstallDir>\\l\\|11",
       {"files/b.dat > <InstallDir>\\b 11", "files/a.txt > <InstallDir>\\t\\a.txt 11", " > <InstallDir>\\l\\ 11"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ekbuild::PayloadList list;
    std::string error;
    std::vector<std::string> warnings;
    // The arguments are the list text, the folder that sources are relative to, the name used in
    // messages, the output list, the error and the warnings.
    ASSERT_TRUE(ekbuild::ReadFilesList(c.list, dir_, "files.lst", list, error, warnings)) << error;
    EXPECT_EQ(Records(list), c.records);
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST_F(FilesListTest, MistakesNameTheirLine) {
  struct Case {
    const char* what;
    std::string list;
    std::string error;
  } cases[] = {
      {"a missing file", "files/nope.txt|<InstallDir>\\x|11", "files.lst:1: error: no file or folder files/nope.txt"},
      {"the line counts blank lines and comments", "\n# x\r\nfiles/a.txt|<InstallDir>\\a|11\nnope|<InstallDir>\\n|11",
       "files.lst:4: error: no file or folder nope"},
      {"a pattern that matches nothing", "files/**/*.zip|<InstallDir>\\|11",
       "files.lst:1: error: files/**/*.zip matches no file"},
      {"a pattern below a missing folder", "nodir/*.txt|<InstallDir>\\|11", "files.lst:1: error: no folder nodir/"},
      {"a pattern whose files are all excluded", "files/docs/**/*.txt|<InstallDir>\\|11|!*.txt",
       "files.lst:1: error: files/docs/**/*.txt matches no file that is not excluded"},
      {"a folder whose files are all excluded", "files/docs/guide|<InstallDir>\\g\\|11|!*",
       "files.lst:1: error: files/docs/guide has no file that is not excluded"},
      {"too few fields", "files/a.txt|<InstallDir>\\a.txt", "files.lst:1: error: expected source|destination|flags"},
      {"no destination", "files/a.txt||11", "files.lst:1: error: no destination"},
      {"a folder to a file name", "files/bin|<InstallDir>\\bin|11",
       "files.lst:1: error: a folder goes to a folder: end the destination with \\"},
      {"a pattern to a file name", "files/*.txt|<InstallDir>\\t.txt|11",
       "files.lst:1: error: a pattern goes to a folder: end the destination with \\"},
      {"an unknown field", "files/a.txt|<InstallDir>\\a.txt|11|Q", "files.lst:1: error: unknown field \"Q\""},
      {"an exclusion on one file", "files/a.txt|<InstallDir>\\a.txt|11|!x",
       "files.lst:1: error: exclusions apply to a folder or a pattern"},
      {"an empty exclusion", "files/bin|<InstallDir>\\bin\\|11|!", "files.lst:1: error: an exclusion without a pattern"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ekbuild::PayloadList list;
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_FALSE(ekbuild::ReadFilesList(c.list, dir_, "files.lst", list, error, warnings));
    // Only the start of the error is compared, so the message may carry more text after it.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
}
