// The package builder's ZIP writer, read back by our own reader (every CRC
// checked) and by independent readers where the machine has them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/zip_reader.h"
#include "file_fixture.h"
#include "zip_fixture.h"
#include "zip_writer.h"

namespace fs = std::filesystem;
using ek::fixture::MemorySource;
using ek::fixture::StringSink;

namespace {

std::string ReadAll(const std::string& path) { return ek::fixture::ReadFileText(path); }
void WriteAll(const std::string& path, const std::string& bytes) { ek::fixture::WriteFileText(path, bytes); }

// Text with long repeats across piece boundaries (so a piece that lost its
// dictionary would be wrong), interleaved with incompressible stretches.
std::string VariedData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\r\n", "installer ", "package ", "record "};
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    switch (rng() % 3) {
      case 0:
        for (int i = 0; i < 200; ++i) out += words[rng() % 7];
        break;
      case 1:
        for (int i = 0; i < 3000; ++i) out.push_back(static_cast<char>(rng()));
        break;
      default:
        if (out.size() > 40000) out += out.substr(out.size() - 40000 + rng() % 1000, 5000);  // a far match
    }
  }
  out.resize(size);
  return out;
}

bool HaveCommand(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("ekzip-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

struct Item {
  std::string name;
  std::string data;
  bool fromFile;  // else handed over as bytes
  bool store;
};

struct Written {
  std::string path;
  bool ok = false;
  std::string error;
};

Written WriteZip(const std::string& path, const std::string& fileDir, const std::vector<Item>& items,
                 const ekbuild::ZipWriterOptions& options, const std::string& prefix = "") {
  Written w{path};
  ekbuild::OutputFile out;
  std::string error;
  if (!out.Open(path, error)) {
    w.error = error;
    return w;
  }
  EXPECT_TRUE(out.Write(prefix.data(), prefix.size()));
  ekbuild::ZipWriter zip(out, options);
  const ekbuild::DosTime time{0x6000, 0x52C1};
  int n = 0;
  for (const auto& it : items) {
    bool added;
    if (it.fromFile) {
      const std::string file = fileDir + "/src" + std::to_string(n++);
      WriteAll(file, it.data);
      added = zip.AddFile(it.name, file, it.data.size(), time, 0x21, it.store);
    } else {
      added = zip.AddBytes(it.name, it.data, time, 0, it.store);
    }
    if (!added) break;
  }
  w.ok = zip.Finish() && out.Close(error);
  w.error = zip.Error().empty() ? error : zip.Error();
  if (w.ok) {
    EXPECT_EQ(zip.ArchiveSize(), fs::file_size(path) - prefix.size());
  }
  return w;
}

// Every entry read back by our reader, CRC checked, against what went in.
void ExpectReadsBack(const std::string& archive, const std::vector<Item>& items) {
  MemorySource src(ReadAll(archive));
  ek::ZipReader r;
  ASSERT_EQ(r.Open(src), ek::ZipError::None);
  ASSERT_EQ(r.Entries().size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& e = r.Entries()[i];
    SCOPED_TRACE(items[i].name);
    std::string name = items[i].name;  // as the reader gives it
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_EQ(ek::WideToUtf8(e.name), name);
    EXPECT_EQ(e.uncompressedSize, items[i].data.size());
    if (items[i].store) {
      EXPECT_EQ(e.method, 0);
    }
    EXPECT_TRUE(e.HostIsDos());
    EXPECT_EQ(e.externalAttributes & 0xFF, items[i].fromFile ? 0x21u : 0x20u);
    EXPECT_EQ(e.dosDate, 0x52C1);
    EXPECT_EQ(e.dosTime, 0x6000);
    StringSink sink;
    ASSERT_EQ(r.Extract(e, sink), ek::ZipError::None);
    EXPECT_TRUE(sink.out == items[i].data);
  }
}

// Independent readers, where the machine has them.
void ExpectOthersAccept(const std::string& archive) {
  if (HaveCommand("python3")) {
    EXPECT_EQ(std::system(("python3 -m zipfile -t '" + archive + "' >/dev/null").c_str()), 0) << archive;
  }
  if (HaveCommand("unzip")) {
    EXPECT_EQ(std::system(("unzip -tqq '" + archive + "'").c_str()), 0) << archive;
  }
}

std::vector<Item> Sample(bool store, bool mixed) {
  std::vector<Item> items = {
      {"0", "small text, small text, small text\r\n", true, false},
      {"1", "", true, false},
      {"2", VariedData(5 * 1024 * 1024 + 123, 1), true, false},  // six pieces
      {"docs/caf\xC3\xA9 men\xC3\xBC.txt", "non-ASCII name", false, false},
      {"4", VariedData(200000, 2), true, false},
      {"5", std::string(1 << 20, 'z'), true, false},  // exactly one piece
      {"6", VariedData(3 * 1024 * 1024, 3), false, false},  // large, from memory
      {"7", std::string(3000, '\x01') + VariedData(3000, 4), true, false},
  };
  for (size_t i = 0; i < items.size(); ++i) items[i].store = store || (mixed && i % 2 == 0);
  return items;
}

}  // namespace

TEST_F(ZipWriterTest, ArchivesReadBackWithEveryChecksum) {
  struct Case {
    const char* what;
    bool store, mixed, zip64;
    std::string prefix;
  } cases[] = {
      {"deflated", false, false, false, ""},
      {"stored", true, false, false, ""},
      {"stored and deflated alternating", false, true, false, ""},
      {"behind other bytes, as in a setup file", false, true, false, std::string(70000, 'E')},
      {"ZIP64 records throughout", false, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto items = Sample(c.store, c.mixed);
    ekbuild::ZipWriterOptions o;
    o.forceZip64 = c.zip64;
    const Written w = WriteZip(Path("a.zip"), dir_.string(), items, o, c.prefix);
    ASSERT_TRUE(w.ok) << w.error;
    ExpectReadsBack(w.path, items);
    if (c.prefix.empty()) ExpectOthersAccept(w.path);
    const std::string bytes = ReadAll(w.path);
    // ZIP64 end records exactly when asked for (nothing here needs them).
    EXPECT_EQ(bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos, c.zip64);
    EXPECT_EQ(bytes.find(std::string("PK\x06\x07", 4)) != std::string::npos, c.zip64);
    // Deflate did its work where it was asked to.
    if (!c.store && !c.mixed) {
      EXPECT_LT(bytes.size(), 6u * 1024 * 1024);
    }
  }
}

TEST_F(ZipWriterTest, TheBytesDoNotDependOnTheNumberOfWorkers) {
  const auto items = Sample(false, true);
  std::string first;
  for (unsigned workers : {1u, 2u, 5u}) {
    SCOPED_TRACE(workers);
    ekbuild::ZipWriterOptions o;
    o.workers = workers;
    const Written w = WriteZip(Path("w.zip"), dir_.string(), items, o);
    ASSERT_TRUE(w.ok) << w.error;
    const std::string bytes = ReadAll(w.path);
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first);
  }
}

TEST_F(ZipWriterTest, APieceFindsItsMatchesInThePieceBefore) {
  // 30 KiB of noise over and over, in pieces of 64 KiB: each piece after
  // the first is all matches into the 32 KiB before it, so only the first
  // pays for the noise.
  std::mt19937 rng(7);
  std::string noise(30 * 1024, '\0');
  for (auto& c : noise) c = static_cast<char>(rng());
  std::string data;
  while (data.size() < 1024 * 1024) data += noise;
  const std::vector<Item> items = {{"0", data, true, false}};
  ekbuild::ZipWriterOptions o;
  o.pieceSize = 64 * 1024;
  const Written w = WriteZip(Path("repeat.zip"), dir_.string(), items, o);
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_LT(fs::file_size(w.path), 2 * noise.size());
  ExpectReadsBack(w.path, items);
}

TEST_F(ZipWriterTest, MoreEntriesThanTheClassicEndRecordCountsGetZip64) {
  std::vector<Item> items;
  for (int i = 0; i < 0x10000 + 5; ++i) items.push_back({std::to_string(i), std::to_string(i * 7), false, i % 3 == 0});
  const Written w = WriteZip(Path("many.zip"), dir_.string(), items, {});
  ASSERT_TRUE(w.ok) << w.error;
  const std::string bytes = ReadAll(w.path);
  EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
  ExpectReadsBack(w.path, items);
  ExpectOthersAccept(w.path);
}

TEST_F(ZipWriterTest, AnEmptyArchiveIsAValidOne) {
  const Written w = WriteZip(Path("empty.zip"), dir_.string(), {}, {});
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(ReadAll(w.path), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  ExpectReadsBack(w.path, {});
}

TEST_F(ZipWriterTest, FilesThatChangeOrVanishFailTheArchive) {
  struct Case {
    const char* what;
    uint64_t declared;  // what stat said
    std::string actual;  // what is there when the file is read; "-" for no file
  } cases[] = {
      {"small file grew", 10, std::string(11, 'g')},
      {"small file shrank", 10, std::string(9, 's')},
      {"large file shrank", 3 * 1024 * 1024, std::string(2 * 1024 * 1024, 's')},
      {"large file grew", 3 * 1024 * 1024, std::string(3 * 1024 * 1024 + 1, 'g')},
      {"small file vanished", 10, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Path("changing");
    fs::remove(file);
    if (c.actual != "-") WriteAll(file, c.actual);
    ekbuild::OutputFile out;
    std::string error;
    ASSERT_TRUE(out.Open(Path("c.zip"), error));
    ekbuild::ZipWriter zip(out);
    const bool added = zip.AddFile("0", file, c.declared, ekbuild::kFixedDosTime, 0, false);
    EXPECT_FALSE(added && zip.Finish());
    EXPECT_NE(zip.Error().find(file), std::string::npos) << zip.Error();
  }
}

TEST_F(ZipWriterTest, AnOutputLimitStopsTheArchiveAsItGrows) {
  ekbuild::OutputFile out;
  std::string error;
  ASSERT_TRUE(out.Open(Path("limited.zip"), error));
  out.SetLimit(1024 * 1024);
  ekbuild::ZipWriter zip(out);
  bool ok = true;
  for (int i = 0; i < 8 && ok; ++i) ok = zip.AddBytes(std::to_string(i), VariedData(512 * 1024, 10 + i), ekbuild::kFixedDosTime, 0, true);
  ok = ok && zip.Finish();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(out.OverLimit());
  EXPECT_LE(out.Position(), 1024u * 1024);
}

TEST(DosTimes, LocalTimesWithinTheYearsMsDosDatesHold) {
  std::tm t{};
  t.tm_year = 2021 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 14;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 31;
  t.tm_isdst = -1;
  const int64_t local = std::mktime(&t);
  struct Case {
    const char* what;
    int64_t unixTime;
    ekbuild::DosTime expected;
  } cases[] = {
      {"a local time, seconds halved", local, {(13 << 11) | (45 << 5) | 15, ((2021 - 1980) << 9) | (7 << 5) | 14}},
      {"before 1980", 0, {0, (1 << 5) | 1}},
      {"after 2107", int64_t{5000000000}, {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ekbuild::ToDosTime(c.unixTime), c.expected);
  }
  EXPECT_EQ(ekbuild::kFixedDosTime, (ekbuild::DosTime{0, (20 << 9) | (1 << 5) | 1}));
}
