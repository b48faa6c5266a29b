// One archive read by several threads at once, each with buffers and a
// source of its own: every thread gets every entry whole, whatever the
// others extract meanwhile and in whatever order the sizes come.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/zip_reader.h"
#include "zip_fixture.h"

using namespace ek;
using namespace ek::fixture;

TEST(ZipScratch, ThreadsWithTheirOwnScratchReadOneArchiveAtOnce) {
  // Small ones first, so that a thread's buffers grow on its way.
  const std::vector<Entry> entries = {
      {"0", "tiny", true},
      {"1", Noise(3000, 1), true},
      {"2", std::string(700000, 'z'), true},        // inflates far beyond its size
      {"3", Noise(600000, 3), true},                // more than one read buffer
      {"4", Noise(400000, 4), false},               // stored
      {"5", std::string(20, 'x') + Noise(90, 5), true},
  };
  const std::string zip = MakeZip(entries);
  MemorySource shared(zip);
  ZipReader reader;
  ASSERT_EQ(reader.Open(shared), ZipError::None);
  ASSERT_EQ(reader.Entries().size(), entries.size());

  std::vector<std::string> failures(3);
  const auto read = [&](size_t who, ZipReader::Scratch* scratch) {
    for (int round = 0; round < 4; ++round)
      for (size_t k = 0; k < entries.size(); ++k) {
        const size_t i = (who + round) % 2 == 0 ? k : entries.size() - 1 - k;
        StringSink sink;
        const ZipError e = scratch ? reader.Extract(reader.Entries()[i], sink, *scratch)
                                   : reader.Extract(reader.Entries()[i], sink);
        if (e != ZipError::None || sink.out != entries[i].data)
          failures[who] += "entry " + std::to_string(i) + " round " + std::to_string(round) + "; ";
      }
  };
  MemorySource ownA(zip), ownB(zip);
  ZipReader::Scratch a(&ownA), b(&ownB);
  std::thread ta(read, 1, &a), tb(read, 2, &b);
  read(0, nullptr);  // the reader's own buffers, on this thread
  ta.join();
  tb.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");

  // The scratch reads from its own source: a source that fails is seen.
  MemorySource empty("");
  ZipReader::Scratch broken(&empty);
  StringSink sink;
  EXPECT_EQ(reader.Extract(reader.Entries()[1], sink, broken), ZipError::ReadFailed);
}
