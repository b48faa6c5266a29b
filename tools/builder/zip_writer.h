// ZIP archives of the package builder, written straight into the output file
// in one pass, with every core compressing.
//
// Entries are written in the order they are added. Small ones are deflated in
// batches by a pool of workers; a large one is cut into pieces deflated in
// parallel and joined into one deflate stream: every piece but the last ends
// with a sync flush, every piece after the first is primed with the 32 KiB
// before it, and the CRC-32 is combined from the pieces' own. Sizes go into
// the local header (no data descriptors): a small entry is compressed before
// its header is written, a large one's header is patched once its last piece
// is out. Memory is bounded by the pieces in flight (2 x workers + 2 jobs of
// about one piece each, plus one input piece per worker), whatever the number
// or size of the entries; what stays per entry is its central directory
// record. ZIP64 records are written exactly when a size, an offset or the
// number of entries needs them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ekbuild {

// A file written front to back through a buffer. Writes that would take it
// past the limit fail and mark it (the setup file's size limit); a header
// already written can be patched in place.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  [[nodiscard]] bool Open(const std::string& path, std::string& error);
  void SetLimit(uint64_t limit) { limit_ = limit; }
  [[nodiscard]] bool Write(const void* data, size_t len);
  [[nodiscard]] bool PatchAt(uint64_t offset, const void* data, size_t len);
  [[nodiscard]] bool Close(std::string& error);
  [[nodiscard]] uint64_t Position() const { return position_; }
  [[nodiscard]] bool OverLimit() const { return overLimit_; }
  // What went wrong with the last failed call.
  [[nodiscard]] std::string ErrorText() const;

 private:
  // Every byte to the file, however many writes it takes.
  bool WriteOut(const unsigned char* data, size_t len);
  bool Flush();

  int fd_ = -1;
  std::string path_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t used_ = 0;
  uint64_t position_ = 0;  // of the next byte, buffered ones included
  uint64_t limit_ = UINT64_MAX;
  bool overLimit_ = false;
  int errno_ = 0;
};

struct DosTime {
  uint16_t time = 0;
  uint16_t date = 0;
  bool operator==(const DosTime&) const = default;
};
// The local time of a Unix time, as ZIP entries keep it (the engine reads it
// as a local time), within the years MS-DOS dates can hold.
[[nodiscard]] DosTime ToDosTime(int64_t unixTime);
// 2000-01-01 00:00.
inline constexpr DosTime kFixedDosTime{0, static_cast<uint16_t>((20 << 9) | (1 << 5) | 1)};

struct ZipWriterOptions {
  int level = 6;
  // Pieces of a large entry; a batch of small entries holds about as much.
  // The split does not depend on the number of workers, so neither does the
  // archive.
  size_t pieceSize = size_t{1} << 20;
  unsigned workers = 0;     // 0: one per core
  bool forceZip64 = false;  // tests: ZIP64 records for entries that do not need them
};

class ZipWriter {
 public:
  // The archive starts at the output's current position; its offsets count
  // from there.
  explicit ZipWriter(OutputFile& out, const ZipWriterOptions& options = {});
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Room for this many central directory records, so that the list is not
  // copied while it grows.
  void Reserve(size_t entries);
  // A file of `size` bytes (as stat saw it: a file that changes meanwhile
  // fails the archive). Names are UTF-8 with "/" between folders.
  [[nodiscard]] bool AddFile(std::string_view name, const std::string& path, uint64_t size, DosTime time,
                             uint8_t dosAttributes, bool store);
  [[nodiscard]] bool AddBytes(std::string_view name, std::string bytes, DosTime time, uint8_t dosAttributes,
                              bool store);
  // Writes what is still in flight, the central directory and the end
  // records. False when anything failed on the way (see Error).
  [[nodiscard]] bool Finish();
  [[nodiscard]] uint64_t ArchiveSize() const { return archiveSize_; }
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  struct Central;
  struct Source;
  struct Task;
  struct Job;
  class Pool;

  uint32_t NewEntry(std::string_view name, uint64_t size, DosTime time, uint8_t dosAttributes, bool store,
                    bool zip64);
  bool AddSource(std::string_view name, std::shared_ptr<Source> source, uint64_t size, DosTime time,
                 uint8_t dosAttributes, bool store);
  Job* OpenJob();
  bool Submit(Job* job);
  bool WriteDone(bool wait);
  bool WriteJob(Job& job);
  bool WriteLocalHeader(Central& c, uint32_t crc, uint64_t compressed);
  bool WriteCentralDirectory();
  bool OutputFailed();
  bool Fail(std::string message);

  OutputFile& out_;
  ZipWriterOptions options_;
  uint64_t start_;
  std::vector<Central> central_;
  std::string names_;  // the entries' names, one after another
  std::unique_ptr<Pool> pool_;
  Job* batch_ = nullptr;  // small entries gathered for the next job
  // The large entry being written: where its header is, what its pieces
  // added up to so far.
  uint64_t largeHeader_ = 0;
  uint32_t largeCrc_ = 0;
  uint64_t largeCompressed_ = 0;
  uint64_t archiveSize_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  std::string error_;
};

}  // namespace ekbuild
