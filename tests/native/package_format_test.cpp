// The pure package formats, built natively: the trailer scan and the ZIP
// reader against archives written here byte by byte, damaged on purpose.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/package_trailer.h"
#include "base/zip_reader.h"
#include "zip_fixture.h"

using namespace ek;
using namespace ek::fixture;

namespace {

// Opens the archive and extracts only its first entry, so each damaged variant below is judged by
// a single returned code; an archive that opens with no entries counts as Corrupt, and the output
// is copied out only when the caller passes a string.
ZipError ExtractFirst(const std::string& zip, std::string* out = nullptr) {
  MemorySource src(zip);
  ZipReader r;
  ZipError e = r.Open(src);
  if (e != ZipError::None) return e;
  if (r.Entries().empty()) return ZipError::Corrupt;
  StringSink sink;
  e = r.Extract(r.Entries()[0], sink);
  if (out) *out = sink.out;
  return e;
}

}  // namespace

// Every trailer here is 13 characters: ZYX, a one-digit admin flag, then the config size in nine
// digits. In every found case the valid trailer starts at offset 1,000,000, while in the last two
// it starts at 999,999 and is not found, so a trailer has to start at or beyond that offset.
TEST(TrailerScan, FindsTrailerAndRejectsSmallFilesAndBadSizes) {
  const std::string body(1000000, 'e');
  struct Case {
    const char* what;
    std::string file;
    bool found;
    int64_t size;
    bool admin;
  } cases[] = {
      {"at the very end", body + "ZYX0000030948", true, 30948, false},
      {"admin flag", body + "ZYX1000000123", true, 123, true},
      {"junk after it", body + "ZYX0000000200" + std::string(70000, 'j'), true, 200, false},
      {"not a number is skipped", body + "ZYX0000000200" + "ZYX0notanumbr", true, 200, false},
      {"size 1 is skipped", body + "ZYX0000000200" + "ZYX0000000001", true, 200, false},
      {"1,000,012 bytes: no scan", std::string(999999, 'e') + "ZYX0000000200", false, 0, false},
      {"nothing valid down to 1,000,000", std::string(999999, 'e') + "ZYX0000000200" + std::string(100, 'j'), false, 0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource src(c.file);
    // When a later candidate is not a number or declares size 1, the earlier valid trailer is
    // still the one reported, as the fourth and fifth cases expect.
    TrailerScan s = ScanTrailer(src);
    EXPECT_EQ(s.found, c.found);
    if (c.found) {
      EXPECT_EQ(s.configSize, c.size);
      EXPECT_EQ(s.adminFlag, c.admin);
    }
  }
  // FormatTrailer writes the same form back: flag digit 0 for false, then 30948 zero-padded to
  // nine digits.
  EXPECT_EQ(FormatTrailer(false, 30948), "ZYX0000030948");
}

TEST(ZipReader, ReadsStoredAndDeflatedEntriesWithTimesAndNames) {
  // 3 MiB plus 7 bytes of a non-repeating pattern, stored deflated as entry 1 and compared in full
  // after extraction.
  std::string big(3 * 1024 * 1024 + 7, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 7));
  // MakeZip counts every offset from after the prefix, so the reader has to account for the 14
  // bytes of "prepended junk" before the first local header.
  const std::string zip = MakeZip({{"0", "stored data", false},
                                   {"dir/1", big, true},
                                   {"caf\xC3\xA9.txt", "utf8", false, 0x0800},
                                   {"empty", "", true}},
                                  "prepended junk");
  MemorySource src(zip);
  ZipReader r;
  ASSERT_EQ(r.Open(src), ZipError::None);
  ASSERT_EQ(r.Entries().size(), 4u);
  // The stored "dir/1" comes back with a backslash, yet Find given the forward slash still locates
  // it.
  EXPECT_EQ(r.Entries()[1].name, L"dir\\1");
  // Flag 0x0800 marks this name as UTF-8, so its two encoded bytes become the single wide
  // character the test expects.
  EXPECT_EQ(r.Entries()[2].name, L"caf\u00e9.txt");
  // 0x52C1 is the date MakeZip writes into every local and central record.
  EXPECT_EQ(r.Entries()[0].dosDate, 0x52C1);
  // MakeZip writes version-made-by 20, whose high byte is zero, and the ZIP format reads a zero
  // high byte as an MS-DOS host.
  EXPECT_TRUE(r.Entries()[0].HostIsDos());
  // 0x21 is the external attributes value MakeZip writes for every entry.
  EXPECT_EQ(r.Entries()[0].externalAttributes & 0xFF, 0x21u);
  ASSERT_NE(r.Find(L"dir/1"), nullptr);
  for (size_t i = 0; i < 4; ++i) {
    StringSink sink;
    ASSERT_EQ(r.Extract(r.Entries()[i], sink), ZipError::None) << i;
    if (i == 1) {
      EXPECT_EQ(sink.out, big);
    }
  }
}

TEST(ZipReader, LeavesTheChecksumToTheCallerWhenAsked) {
  const std::string data(300000, 'x');
  std::string zip = MakeZip({{"0", data, false}});
  // MakeZip's local header is 30 bytes and the name "0" adds one, so this flips byte 1000 of the
  // stored data.
  zip[30 + 1 + 1000] ^= 0x01;  // stored data, damaged: only the checksum tells
  MemorySource src(zip);
  ZipReader r;
  ASSERT_EQ(r.Open(src), ZipError::None);
  StringSink here, byCaller;
  EXPECT_EQ(r.Extract(r.Entries()[0], here), ZipError::CrcMismatch);
  // With CrcCheck::ByCaller the same damaged bytes extract without error, and the caller's own CRC
  // over them differs from the recorded one.
  ASSERT_EQ(r.Extract(r.Entries()[0], byCaller, ZipReader::CrcCheck::ByCaller), ZipError::None);
  EXPECT_NE(Crc32(0, byCaller.out.data(), byCaller.out.size()), r.Entries()[0].crc32);
  // In pieces, as a caller computes it, the same as in one.
  uint32_t pieces = Crc32(0, data.data(), 7);
  pieces = Crc32(pieces, data.data() + 7, data.size() - 7);
  EXPECT_EQ(pieces, Crc32(0, data.data(), data.size()));
  // 0xCBF43926 is the standard CRC-32 check value for the digits 1 to 9.
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
}

TEST(ZipReader, RefusesDamagedAndHostileArchives) {
  const std::string good = MakeZip({{"a.txt", std::string(5000, 'a'), true}});
  std::string badCrc = MakeZip({{"a.txt", "hello world", false}});
  badCrc[30 + 5] ^= 0x01;  // first data byte
  // Keeps the first half, then the 22-byte end record MakeZip writes last, so the end record
  // survives while what it points to no longer lies where it says.
  std::string truncated = good.substr(0, good.size() / 2) + good.substr(good.size() - 22);
  std::string huge = MakeZip({{"a.txt", "hello", false}});
  {
    // In a central record bytes 20 to 23 hold the compressed size and 24 to 27 the uncompressed
    // one; the untouched middle bytes of the size 5 are zero, so both become 0x7F0000F0, far past
    // the end of the archive.
    const size_t cd = huge.find("PK\x01\x02");
    huge[cd + 20] = huge[cd + 24] = '\xF0';
    huge[cd + 23] = huge[cd + 27] = '\x7F';
  }
  std::string bomb = MakeZip({{"a.txt", std::string(100000, 'z'), true}});
  {
    // The 100,000 deflated bytes now claim to expand to only 10, so extraction has to stop with
    // DataError instead of writing the rest.
    const size_t cd = bomb.find("PK\x01\x02");
    bomb[cd + 24] = 10;  // declares 10 bytes uncompressed
    bomb[cd + 25] = bomb[cd + 26] = bomb[cd + 27] = 0;
  }
  std::string cutDeflate = good;
  // Flips bits in the third byte of the deflate stream, which follows the 30-byte header and the
  // name "a.txt".
  cutDeflate[30 + 5 + 2] ^= 0x55;

  EXPECT_EQ(ExtractFirst(good), ZipError::None);
  EXPECT_EQ(ExtractFirst(badCrc), ZipError::CrcMismatch);
  EXPECT_NE(ExtractFirst(truncated), ZipError::None);
  EXPECT_EQ(ExtractFirst(huge), ZipError::Corrupt);
  EXPECT_EQ(ExtractFirst(bomb), ZipError::DataError);
  EXPECT_NE(ExtractFirst(cutDeflate), ZipError::None);
  // Plain text and an empty string are both NotAZip, not Corrupt, while dropping the last byte of
  // the end record only has to fail in some way.
  EXPECT_EQ(ExtractFirst("not a zip at all, not even close"), ZipError::NotAZip);
  EXPECT_EQ(ExtractFirst(""), ZipError::NotAZip);
  EXPECT_NE(ExtractFirst(good.substr(0, good.size() - 1)), ZipError::None);
}

TEST(ZipReader, EntryNamesThatLeaveTheFolderAreMarkedUnsafe) {
  struct Case {
    const wchar_t* name;
    bool safe;
  } cases[] = {
      {L"a.txt", true},       {L"dir\\sub\\a.txt", true}, {L"dir/", true},          {L".\\a", true},
      {L"..\\x.txt", false},  {L"a\\..\\..\\x", false},   {L"../x", false},         {L"C:\\x.txt", false},
      {L"\\x.txt", false},    {L"/etc/x", false},         {L"a\\... \\x", false},   {L"file.txt:stream", false},
      {L"a\\\\b", false},     {L"", false},               {L"con\x01trol", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << std::string(c.name, c.name + wcslen(c.name));
}

TEST(ZipReader, SurvivesRandomDamage) {
  // Thousands of damaged variants of a valid archive: every one is either
  // read correctly or refused, never a crash, a hang or unbounded output.
  const std::string good = MakeZip({{"a.txt", std::string(20000, 'a') + "tail", true},
                                    {"b/c.bin", std::string(3000, '\x7f'), false},
                                    {"d.txt", "short", true}});
  // A fixed-seed linear congruential generator, so every run damages the archive in the same way
  // and a failing round can be reproduced.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    std::string z = good;
    // Each round overwrites 1 to 8 random bytes, and one round in ten also cuts the archive at a
    // random length.
    const int flips = 1 + static_cast<int>(next() % 8);
    for (int f = 0; f < flips; ++f) z[next() % z.size()] = static_cast<char>(next() >> 16);
    if (next() % 10 == 0) z.resize(next() % z.size());
    MemorySource src(z);
    ZipReader r;
    // Refusal at Open is an accepted outcome, so only archives that open go on to extraction.
    if (r.Open(src) != ZipError::None) continue;
    for (const auto& e : r.Entries()) {
      StringSink sink;
      if (r.Extract(e, sink) == ZipError::None) {
        EXPECT_EQ(sink.out.size(), e.uncompressedSize);
      }
      // The sink has no bound, so this checks that the reader itself never writes more than an
      // entry declares, even when extraction fails.
      EXPECT_LE(sink.out.size(), e.uncompressedSize);
    }
  }
}
