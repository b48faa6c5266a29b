// The file stage's second thread: large entries are inflated there and
// written on this one (the same bytes and the same errors as the plain
// extraction), and written files are closed there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../native/zip_fixture.h"
#include "install/data_archive.h"
#include "platform/file_system.h"
#include "setup_fixture.h"

using namespace ek;
using namespace ek::fixture;

namespace {

// A sink that takes a given number of bytes and then refuses to write.
class FullSink : public ByteSink {
 public:
  explicit FullSink(size_t room) : room_(room) {}
  bool Write(const void*, size_t n) override {
    if (n > room_) return false;
    room_ -= n;
    written += n;
    return true;
  }
  size_t written = 0;

 private:
  size_t room_;
};

TEST(ExtractAhead, GivesTheSameBytesAndErrorsAsThePlainExtraction) {
  std::string big(5 * 1024 * 1024 + 3, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7) ^ (i >> 9) ^ (i % 251 == 0 ? 0x55 : 0));
  const std::string zip = MakeZip({{"0", big, true}, {"1", big.substr(0, 2 * 1024 * 1024 + 1), false}, {"2", "", true},
                                   {"3", "small", true}});
  MemorySource src(zip);
  platform::Worker worker;
  ZipReader r;
  ASSERT_EQ(r.Open(src), ZipError::None);
  // Alternating with the plain extraction: the kept inflate state and
  // buffers carry nothing from one entry into the next.
  for (int round = 0; round < 2; ++round) {
    for (const auto& e : r.Entries()) {
      StringSink ahead, plain;
      ASSERT_EQ(ExtractAhead(worker, r, e, ahead), ZipError::None);
      ASSERT_EQ(r.Extract(e, plain), ZipError::None);
      EXPECT_EQ(ahead.out, plain.out);
      EXPECT_EQ(ahead.out.size(), e.uncompressedSize);
    }
  }
  // The sink fails part-way: the reading thread stops, the failure is the
  // sink's, and nothing beyond the refusal was written.
  FullSink full(1024 * 1024);
  EXPECT_EQ(ExtractAhead(worker, r, r.Entries()[0], full), ZipError::WriteFailed);
  EXPECT_LE(full.written, 1024u * 1024u);
  // Damage inside the large deflated entry is reported as by the plain path;
  // so is damage that only the checksum (computed on this thread) finds.
  std::string damaged = zip;
  damaged[30 + 1 + 200000] ^= 0x5A;
  std::string stored = MakeZip({{"0", big.substr(0, 3 * 1024 * 1024), false}});
  stored[30 + 1 + 2 * 1024 * 1024] ^= 0x01;
  for (const std::string* archive : {&damaged, &stored}) {
    MemorySource damagedSource(*archive);
    ZipReader d;
    ASSERT_EQ(d.Open(damagedSource), ZipError::None);
    StringSink a, b;
    const ZipError ahead = ExtractAhead(worker, d, d.Entries()[0], a), plain = d.Extract(d.Entries()[0], b);
    EXPECT_NE(ahead, ZipError::None);
    EXPECT_EQ(ahead, plain);
    EXPECT_EQ(a.out, b.out);
  }
}

TEST(Worker, RunsJobsInOrderAndClosesFilesByTheTimeItIsDrained) {
  struct Note : platform::Worker::Job {
    Note(std::vector<int>& seen, int n) : seen(seen), n(n) {}
    void Run() override { seen.push_back(n); }
    std::vector<int>& seen;
    int n;
  };
  platform::Worker worker;
  std::vector<int> seen;
  for (int n = 0; n < 100; ++n) worker.Post(std::make_unique<Note>(seen, n));
  worker.Drain();
  ASSERT_EQ(seen.size(), 100u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(seen[n], n);

  // A written file handed over stays whole; once drained it is closed: it
  // can be opened for writing and deleted.
  const test::ScratchFolder dir(L"worker");
  const std::wstring path = dir.path() + L"\\written.bin";
  platform::File f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_TRUE(f.Write("12345", 5));
  platform::FileCloser closer(worker, 4);
  closer.Close(std::move(f));
  closer.Drain();
  platform::File again;
  EXPECT_TRUE(again.OpenReadWrite(path));
  EXPECT_EQ(again.Size(), 5u);
  again.Close();
  EXPECT_TRUE(platform::DeleteFileAt(path));
  // Stopped, it starts again on the next job.
  worker.Stop();
  worker.Post(std::make_unique<Note>(seen, 100));
  worker.Drain();
  EXPECT_EQ(seen.back(), 100);
}

}  // namespace
