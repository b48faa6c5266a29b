/*
 * Writes a ZIP archive in one pass into an OutputFile while a pool of threads reads, checksums and
 * deflates the entries. AddFile and AddBytes record each entry's central directory record and turn
 * its data into tasks: small entries are gathered into a batch job, and a large one gets one job
 * per piece. Jobs live in a ring, and WriteDone writes finished ones strictly in the order they
 * were acquired. For each entry it writes the local header and the data, and for a large entry it
 * later patches the CRC and compressed size into that header. Finish drains the ring, stops the
 * pool, then writes the central directory and end records. The first failure is kept in error_,
 * and every later call returns false.
 */
#include "zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace ekbuild {
namespace {

// Writes of this size or more skip the buffer.
constexpr size_t kOutputBuffer = size_t{1} << 20;
constexpr size_t kWindow = 32 * 1024;        // deflate's dictionary
constexpr size_t kMaxBatchEntries = 1024;    // small entries per job
// Also the marker a full 32-bit field carries to send readers to the ZIP64 fields.
constexpr uint32_t kMax32 = 0xFFFFFFFF;
// The 16-bit limit for name lengths and the marker for a full entry count.
constexpr uint16_t kMax16 = 0xFFFF;

// Little-endian, advancing the pointer: Put16 of 0x0800 writes 00 then 08.
void Put16(unsigned char*& p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p += 2;
}
void Put32(unsigned char*& p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p, static_cast<uint16_t>(v >> 16));
}
void Put64(unsigned char*& p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p, static_cast<uint32_t>(v >> 32));
}
uint32_t Clamp32(uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v); }

// What deflate may make of `size` bytes cut into pieces, at most: zlib's own
// bound and a sync marker per piece, rounded up.
uint64_t MaxDeflated(uint64_t size, size_t pieceSize) {
  // Worked example: size 1048576 with 1 MiB pieces gives 1048576 + 512 + 32 * 3 = 1049184.
  return size + (size >> 11) + 32 * (size / pieceSize + 2);
}

// Decides whether the UTF-8 flag bit 0x0800 is set in the headers.
bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ErrnoText(int e) { return std::strerror(e); }

// Reads exactly len bytes at offset; a short read is a file that shrank.
bool ReadFully(int fd, unsigned char* buf, size_t len, uint64_t offset) {
  while (len > 0) {
    // pread leaves the descriptor's offset alone, so several workers can read pieces through one
    // shared descriptor at once.
    const ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file before len bytes, so the file shrank.
    if (n <= 0) return false;
    buf += n;
    len -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// A growable byte buffer that is not cleared when it grows or is reused.
struct Bytes {
  std::unique_ptr<unsigned char[]> data;
  size_t capacity = 0;
  size_t used = 0;
  // Keeps the first `used` bytes and grows by at least half. For example, capacity 100, used 90
  // and room 20 grow it to max(110, 150) = 150.
  void Reserve(size_t room) {
    if (used + room <= capacity) return;
    const size_t grown = std::max(used + room, capacity + capacity / 2);
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[grown]);
    if (used) std::memcpy(bigger.get(), data.get(), used);
    data = std::move(bigger);
    capacity = grown;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// OutputFile

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  // An existing file is truncated.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = "cannot create " + path + ": " + ErrnoText(errno);
    return false;
  }
  // The buffer exists only after a successful open, and Write refuses while fd_ is -1.
  buffer_.reset(new unsigned char[kOutputBuffer]);
  return true;
}

bool OutputFile::WriteOut(const unsigned char* p, size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write becomes EIO, so errno_ is never zero after a failure here.
      errno_ = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Flush() {
  if (!WriteOut(buffer_.get(), used_)) return false;
  used_ = 0;
  return true;
}

bool OutputFile::Write(const void* data, size_t len) {
  if (fd_ < 0) return false;
  // The room left is computed without underflow. With limit 100, position 90 and len 20, the room
  // is 10, so the write fails and overLimit_ stays set for every later Write.
  if (overLimit_ || len > limit_ - std::min(limit_, position_)) {
    overLimit_ = true;
    return false;
  }
  const auto* p = static_cast<const unsigned char*>(data);
  // When a large piece forces a flush, the buffer is emptied first, so a direct write still lands
  // after the buffered bytes.
  if (used_ + len > kOutputBuffer && !Flush()) return false;
  if (len >= kOutputBuffer) {
    // Large pieces go out directly: no copy through the buffer.
    if (!WriteOut(p, len)) return false;
  } else {
    std::memcpy(buffer_.get() + used_, p, len);
    used_ += len;
  }
  // Counts buffered bytes too, so offsets taken from Position match the final file.
  position_ += len;
  return true;
}

bool OutputFile::PatchAt(uint64_t offset, const void* data, size_t len) {
  // Only bytes already written can be patched. The file never grows here, and patches do not count
  // against the limit.
  if (fd_ < 0 || offset > position_ || len > position_ - offset) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  const uint64_t buffered = position_ - used_;  // where the buffer starts in the file
  // The part already on disk goes out with pwrite. Since the file is not in append mode, later
  // writes still go to the end. The rest lands in the buffer. With position 3 MiB and used_ 512
  // KiB, a 4-byte patch 2 bytes before 2.5 MiB writes 2 bytes to disk and 2 into the buffer.
  if (offset < buffered) {
    const size_t direct = static_cast<size_t>(std::min<uint64_t>(len, buffered - offset));
    if (::pwrite(fd_, p, direct, static_cast<off_t>(offset)) != static_cast<ssize_t>(direct)) {
      // A short pwrite may leave errno at zero, so EIO stands in.
      errno_ = errno ? errno : EIO;
      return false;
    }
    p += direct;
    len -= direct;
    offset += direct;
  }
  if (len) std::memcpy(buffer_.get() + (offset - buffered), p, len);
  return true;
}

bool OutputFile::Close(std::string& error) {
  if (fd_ < 0) return true;
  // The descriptor is closed even when the flush failed, and the flush's errno_ is kept over
  // close's.
  const bool flushed = Flush();
  const bool closed = ::close(fd_) == 0;
  if (!closed && flushed) errno_ = errno;
  // Marks the file closed, so the destructor and a second Close do nothing.
  fd_ = -1;
  if (!flushed || !closed) {
    error = "cannot write " + path_ + ": " + ErrorText();
    return false;
  }
  return true;
}

std::string OutputFile::ErrorText() const {
  // Hitting the limit is reported before any errno.
  if (overLimit_) return "beyond the size limit of " + std::to_string(limit_) + " bytes";
  return ErrnoText(errno_ ? errno_ : EIO);
}

// DOS time packs hour << 11 | minute << 5 | second / 2, and the date packs the year offset << 9 |
// month << 5 | day. For example, 14:30:46 gives 28672 + 960 + 23 = 29655.
DosTime ToDosTime(int64_t unixTime) {
  const time_t t = static_cast<time_t>(unixTime);
  tm lt{};
  // Falls back to kFixedDosTime when the time cannot be converted.
  if (!::localtime_r(&t, &lt)) return kFixedDosTime;
  const int year = lt.tm_year + 1900;
  // Earlier years clamp to the first day DOS dates can hold, at midnight.
  if (year < 1980) return DosTime{0, static_cast<uint16_t>((0 << 9) | (1 << 5) | 1)};
  // Later years clamp to the last day, at 23:59:58, because 29 is doubled.
  if (year > 2107) return DosTime{static_cast<uint16_t>((23 << 11) | (59 << 5) | 29),
                                  static_cast<uint16_t>((127 << 9) | (12 << 5) | 31)};
  // tm_sec can be 60, so it is capped to keep the halved value at 29 or below.
  const int sec = std::min(lt.tm_sec, 59);  // a leap second
  return DosTime{static_cast<uint16_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (sec / 2)),
                 static_cast<uint16_t>(((year - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday)};
}

// ---------------------------------------------------------------------------
// The pieces of work

struct ZipWriter::Central {
  // Relative to start_, like every offset the archive stores.
  uint64_t offset = 0;  // of the local header, from the archive's start
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint32_t crc = 0;
  // Index of the name's first byte in names_.
  uint32_t nameAt = 0;
  uint16_t nameLen = 0;
  DosTime time;
  uint8_t attributes = 0x20;
  // 8 is deflate and 0 is stored.
  uint8_t method = 8;
  // Fixed before compression, because the header layout is written before the sizes are known.
  bool zip64 = false;  // the local header carries ZIP64 sizes
};

// Where an entry's bytes come from. A large file is opened once and read by
// all its pieces; a small one is opened by the worker that packs it.
struct ZipWriter::Source {
  std::string path;
  // Set only for AddBytes. path then holds the entry name for messages.
  std::string bytes;
  bool inMemory = false;
  // Open only for large files, shared by their pieces, and closed when the last task lets go of
  // the Source.
  int fd = -1;
  ~Source() {
    if (fd >= 0) ::close(fd);
  }
};

struct ZipWriter::Task {
  uint32_t entry = 0;
  std::shared_ptr<Source> source;
  uint64_t offset = 0;  // the piece of the source
  uint64_t length = 0;
  bool store = false;
  bool whole = true;  // a small entry in one task; else a piece of a large one
  bool first = true;
  bool last = true;
  // Filled in by the worker.
  uint32_t crc = 0;
  // Where the task's output starts in the job's buffer.
  size_t outAt = 0;
  size_t outLen = 0;
};

struct ZipWriter::Job {
  // Free, then Filling by the writer, then Queued for a worker, then Done, and Release makes it
  // Free again.
  enum class State { Free, Filling, Queued, Done };
  State state = State::Free;
  std::vector<Task> tasks;
  uint64_t inputBytes = 0;
  Bytes out;
  std::string error;
  // Only resets `used`, so the output buffer's memory is reused by the next job in this slot.
  void Reset() {
    tasks.clear();
    inputBytes = 0;
    out.used = 0;
    error.clear();
    state = State::Free;
  }
};

// The workers and a ring of jobs: the writer fills a job, hands it over,
// and writes the jobs back in the order they were handed over.
class ZipWriter::Pool {
 public:
  Pool(unsigned workers, int level, size_t pieceSize) : level_(level), pieceSize_(pieceSize) {
    // With 4 workers, the ring holds 10 jobs. This is the bound on memory in flight.
    ring_.resize(2 * static_cast<size_t>(workers) + 2);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Run(); });
  }
  // Workers check stop_ before the queue, so queued jobs are left unpacked. Finish drains the ring
  // before it resets the pool.
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    work_.notify_all();
    for (auto& t : threads_) t.join();
  }

  // A free job to fill, null when the ring is full.
  Job* Acquire() {
    std::lock_guard<std::mutex> lock(m_);
    // Jobs are handed out in ring order after the head, so writing from the head keeps the order
    // of acquisition.
    if (count_ == ring_.size()) return nullptr;
    Job& j = ring_[(head_ + count_) % ring_.size()];
    ++count_;
    j.state = Job::State::Filling;
    return &j;
  }
  void Submit(Job* j) {
    {
      std::lock_guard<std::mutex> lock(m_);
      j->state = Job::State::Queued;
      queue_.push_back(j);
    }
    work_.notify_one();
  }
  // The oldest job handed over, once it is done (waiting for it if asked);
  // null when there is none or it is not done.
  Job* Head(bool wait) {
    std::unique_lock<std::mutex> lock(m_);
    if (count_ == 0) return nullptr;
    Job& j = ring_[head_];
    // Writing stops at a batch still being filled.
    if (j.state == Job::State::Filling) return nullptr;
    if (j.state != Job::State::Done) {
      if (!wait) return nullptr;
      done_.wait(lock, [&] { return j.state == Job::State::Done; });
    }
    return &j;
  }
  void Release(Job* j) {
    std::lock_guard<std::mutex> lock(m_);
    // Only the head job is passed here, so slots free up in ring order.
    j->Reset();
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }

 private:
  struct Worker {
    z_stream zs{};
    bool deflating = false;
    std::unique_ptr<unsigned char[]> in;
    ~Worker() {
      if (deflating) deflateEnd(&zs);
    }
  };

  void Run() {
    Worker w;
    // Room for a 32 KiB dictionary, a piece, and one more byte that shows a small file grew.
    w.in.reset(new unsigned char[kWindow + pieceSize_ + 1]);
    while (true) {
      Job* j;
      {
        std::unique_lock<std::mutex> lock(m_);
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        j = queue_.front();
        queue_.pop_front();
      }
      // The first failing task ends the job. Its error makes the writer fail the archive.
      for (auto& t : j->tasks)
        if (!Pack(w, t, j->out, j->error)) break;
      {
        std::lock_guard<std::mutex> lock(m_);
        // Set under the lock, so the predicate in Head sees it.
        j->state = Job::State::Done;
      }
      done_.notify_all();
    }
  }

  // Reads, checksums and compresses one task into the job's output.
  bool Pack(Worker& w, Task& t, Bytes& out, std::string& error) {
    Source& s = *t.source;
    const size_t len = static_cast<size_t>(t.length);
    // A later deflated piece is primed with up to 32 KiB before it. For example, a piece at offset
    // 1 MiB reads from 1 MiB - 32 KiB, dictLen 32768 plus the piece.
    const size_t dictLen = t.first || t.store ? 0 : static_cast<size_t>(std::min<uint64_t>(kWindow, t.offset));
    const unsigned char* data;
    if (s.inMemory) {
      // Used in place. For a split in-memory entry, the dictionary lies just before data in the
      // same string.
      data = reinterpret_cast<const unsigned char*>(s.bytes.data()) + t.offset;
    } else if (t.whole) {
      const int fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        error = "cannot read " + s.path + ": " + ErrnoText(errno);
        return false;
      }
      // One byte more than expected tells a file that grew.
      size_t got = 0;
      // Asks for up to len + 1 bytes. More than len means the file grew, and fewer means it
      // shrank.
      while (got <= len) {
        const ssize_t n = ::read(fd, w.in.get() + got, len + 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      ::close(fd);
      if (got != len) {
        error = s.path + " changed while the package was being built";
        return false;
      }
      data = w.in.get();
    } else {
      if (!ReadFully(s.fd, w.in.get(), dictLen + len, t.offset - dictLen)) {
        error = s.path + " cannot be read or changed while the package was being built";
        return false;
      }
      struct stat st;
      // Only the last piece checks the final size, which catches a file that grew beyond the size
      // stat saw.
      if (t.last && (::fstat(s.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != t.offset + t.length)) {
        error = s.path + " changed while the package was being built";
        return false;
      }
      data = w.in.get() + dictLen;
    }
    // The CRC of this piece alone. The writer combines the pieces.
    t.crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(len)));
    t.outAt = out.used;
    if (!t.store) {
      if (!w.deflating) {
        // Negative window bits make raw deflate, since ZIP entries carry no zlib header.
        if (deflateInit2(&w.zs, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
          error = "zlib cannot start";
          return false;
        }
        w.deflating = true;
      } else {
        // Reuses the stream's allocations for the next task.
        deflateReset(&w.zs);
      }
      // Lets matches reach back across the boundary into the previous piece.
      if (dictLen) deflateSetDictionary(&w.zs, data - dictLen, static_cast<uInt>(dictLen));
      // A sync flush ends the piece on a byte boundary with no final block, so the next piece's
      // output can be appended. Only the last piece finishes the stream.
      const int flush = t.last ? Z_FINISH : Z_SYNC_FLUSH;
      w.zs.next_in = const_cast<unsigned char*>(data);
      w.zs.avail_in = static_cast<uInt>(len);
      size_t made = 0;
      // The extra 64 bytes leave room for the flush marker. Each later round adds 64 KiB.
      size_t room = deflateBound(&w.zs, len) + 64;
      while (true) {
        // Reserve may move the buffer, so next_out is recomputed every round.
        out.Reserve(made + room);
        w.zs.next_out = out.data.get() + out.used + made;
        w.zs.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&w.zs, flush);
        made += room - w.zs.avail_out;
        if (rc == Z_STREAM_ERROR) {
          error = "zlib failed";
          return false;
        }
        // With a sync flush, output room left over means deflate had nothing more pending.
        const bool complete = flush == Z_FINISH ? rc == Z_STREAM_END : w.zs.avail_in == 0 && w.zs.avail_out != 0;
        if (complete) break;
        room = 64 * 1024;
      }
      // Deflated even where that does not shrink it: the method is the
      // caller's (the tests alternate both on purpose).
      t.outLen = made;
    } else {
      out.Reserve(len);
      if (len) std::memcpy(out.data.get() + out.used, data, len);
      t.outLen = len;
    }
    // Advanced only once the task succeeded.
    out.used += t.outLen;
    return true;
  }

  const int level_;
  const size_t pieceSize_;
  std::mutex m_;
  std::condition_variable work_, done_;
  std::vector<Job> ring_;
  size_t head_ = 0, count_ = 0;
  std::deque<Job*> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// ---------------------------------------------------------------------------
// ZipWriter

ZipWriter::ZipWriter(OutputFile& out, const ZipWriterOptions& options) : out_(out), options_(options) {
  // Offsets count from here, so the archive can follow other bytes in the file.
  start_ = out_.Position();
  // A piece holds a whole dictionary, and fits one zlib call.
  options_.pieceSize = std::clamp<size_t>(options_.pieceSize, 2 * kWindow, size_t{1} << 30);
  // hardware_concurrency may report 0, so at least one worker runs.
  if (options_.workers == 0) options_.workers = std::max(1u, std::thread::hardware_concurrency());
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::Reserve(size_t entries) { central_.reserve(entries); }

bool ZipWriter::Fail(std::string message) {
  // Only the first message is kept. failed_ stays set for good.
  if (!failed_) error_ = std::move(message);
  failed_ = true;
  return false;
}

bool ZipWriter::OutputFailed() { return Fail("cannot write the archive: " + out_.ErrorText()); }

uint32_t ZipWriter::NewEntry(std::string_view name, uint64_t size, DosTime time, uint8_t dosAttributes, bool store,
                             bool zip64) {
  Central c;
  c.nameAt = static_cast<uint32_t>(names_.size());
  c.nameLen = static_cast<uint16_t>(name.size());
  names_.append(name);
  c.size = size;
  c.time = time;
  // Made by an MS-DOS host: the low byte carries the Windows attributes.
  c.attributes = dosAttributes ? dosAttributes : 0x20;
  c.method = store ? 0 : 8;
  c.zip64 = zip64;
  central_.push_back(c);
  return static_cast<uint32_t>(central_.size() - 1);
}

bool ZipWriter::AddFile(std::string_view name, const std::string& path, uint64_t size, DosTime time,
                        uint8_t dosAttributes, bool store) {
  auto s = std::make_shared<Source>();
  s->path = path;
  // Only large files are opened now, once for all their pieces.
  if (size > options_.pieceSize) {
    s->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (s->fd < 0) return Fail("cannot read " + path + ": " + ErrnoText(errno));
  }
  return AddSource(name, std::move(s), size, time, dosAttributes, store);
}

bool ZipWriter::AddBytes(std::string_view name, std::string bytes, DosTime time, uint8_t dosAttributes, bool store) {
  auto s = std::make_shared<Source>();
  const uint64_t size = bytes.size();
  s->bytes = std::move(bytes);
  s->inMemory = true;
  // Gives error messages the entry's name.
  s->path = std::string(name);
  return AddSource(name, std::move(s), size, time, dosAttributes, store);
}

bool ZipWriter::AddSource(std::string_view name, std::shared_ptr<Source> source, uint64_t size, DosTime time,
                          uint8_t dosAttributes, bool store) {
  // After a failure or Finish, adds change nothing.
  if (failed_ || finished_) return false;
  if (name.empty() || name.size() > kMax16) return Fail("entry name of " + std::to_string(name.size()) + " bytes");
  if (names_.size() + name.size() > kMax32) return Fail("too many entry names");
  // A stored entry needs ZIP64 only by its size. A deflated one needs it by its worst-case output,
  // decided before any byte is compressed.
  const bool zip64 = options_.forceZip64 || size >= kMax32 ||
                     (!store && MaxDeflated(size, options_.pieceSize) >= kMax32);
  const uint32_t entry = NewEntry(name, size, time, dosAttributes, store, zip64);

  if (size <= options_.pieceSize) {
    // The batch is handed over when this entry would push its input past one piece, or when it
    // holds 1024 tasks. For example, with 1 MiB pieces, a batch at 900 KiB plus a 200 KiB file
    // starts a new batch.
    if (batch_ && (batch_->inputBytes + size > options_.pieceSize || batch_->tasks.size() >= kMaxBatchEntries)) {
      Job* full = std::exchange(batch_, nullptr);
      if (!Submit(full)) return false;
    }
    // OpenJob may block while it writes finished jobs to free a slot.
    if (!batch_ && !(batch_ = OpenJob())) return false;
    Task t;
    t.entry = entry;
    t.source = std::move(source);
    t.length = size;
    t.store = store;
    batch_->tasks.push_back(std::move(t));
    batch_->inputBytes += size;
    return true;
  }

  // The gathered batch goes first, so entries reach the archive in the order they were added.
  if (batch_ && !Submit(std::exchange(batch_, nullptr))) return false;
  // A 2.5 MiB entry with 1 MiB pieces gives tasks of 1, 1 and 0.5 MiB at offsets 0, 1 and 2 MiB.
  // Only the first is `first` and only the last is `last`.
  for (uint64_t at = 0; at < size; at += options_.pieceSize) {
    Job* j = OpenJob();
    if (!j) return false;
    Task t;
    t.entry = entry;
    t.source = source;
    t.offset = at;
    t.length = std::min<uint64_t>(options_.pieceSize, size - at);
    t.store = store;
    t.whole = false;
    t.first = at == 0;
    t.last = at + t.length == size;
    j->inputBytes = t.length;
    j->tasks.push_back(std::move(t));
    if (!Submit(j)) return false;
  }
  return true;
}

ZipWriter::Job* ZipWriter::OpenJob() {
  // Created on first use, so an empty archive starts no threads.
  if (!pool_) pool_ = std::make_unique<Pool>(options_.workers, options_.level, options_.pieceSize);
  while (true) {
    if (Job* j = pool_->Acquire()) return j;
    // The ring is full, so this waits for the oldest job and writes it.
    if (!WriteDone(true)) return nullptr;
  }
}

bool ZipWriter::Submit(Job* job) {
  pool_->Submit(job);
  return WriteDone(false);
}

bool ZipWriter::WriteDone(bool wait) {
  // Only the first Head may wait. Then it keeps writing jobs that are already done.
  while (Job* j = pool_->Head(wait)) {
    // After a failure, jobs are released without being written, which keeps the ring moving.
    const bool ok = !failed_ && (j->error.empty() ? WriteJob(*j) : Fail(j->error));
    pool_->Release(j);
    if (!ok) return false;
    wait = false;
  }
  return !failed_;
}

bool ZipWriter::WriteLocalHeader(Central& c, uint32_t crc, uint64_t compressed) {
  const std::string_view name(names_.data() + c.nameAt, c.nameLen);
  unsigned char h[30];
  unsigned char* p = h;
  Put32(p, 0x04034b50);
  // Version needed: 45 for ZIP64, 20 for deflate, 10 for stored.
  Put16(p, c.zip64 ? 45 : c.method == 8 ? 20 : 10);
  Put16(p, IsAscii(name) ? 0 : 0x0800);  // UTF-8 names
  Put16(p, c.method);
  Put16(p, c.time.time);
  Put16(p, c.time.date);
  Put32(p, crc);
  // A ZIP64 entry puts the marker here and gives the real sizes in the 20-byte extra field.
  Put32(p, c.zip64 ? kMax32 : static_cast<uint32_t>(compressed));
  Put32(p, c.zip64 ? kMax32 : static_cast<uint32_t>(c.size));
  Put16(p, c.nameLen);
  Put16(p, c.zip64 ? 20 : 0);
  if (!out_.Write(h, sizeof h) || !out_.Write(name.data(), name.size())) return OutputFailed();
  if (c.zip64) {
    unsigned char x[20];
    p = x;
    Put16(p, 0x0001);
    Put16(p, 16);
    Put64(p, c.size);
    Put64(p, compressed);
    if (!out_.Write(x, sizeof x)) return OutputFailed();
  }
  return true;
}

bool ZipWriter::WriteJob(Job& job) {
  for (const Task& t : job.tasks) {
    Central& c = central_[t.entry];
    const unsigned char* data = job.out.data.get() + t.outAt;
    if (t.first) {
      // For a large entry, c.crc and c.compressed are still 0 here. They are patched once its last
      // piece is out.
      c.offset = out_.Position() - start_;
      if (t.whole) {
        c.method = t.store ? 0 : 8;
        c.crc = t.crc;
        c.compressed = t.outLen;
      }
      // An absolute file position, as PatchAt expects, unlike c.offset.
      largeHeader_ = out_.Position();
      largeCrc_ = 0;
      largeCompressed_ = 0;
      if (!WriteLocalHeader(c, c.crc, c.compressed)) return false;
    }
    if (t.outLen && !out_.Write(data, t.outLen)) return OutputFailed();
    if (t.whole) continue;
    // Appends this piece's CRC to the running one, using the piece's uncompressed length.
    largeCrc_ = static_cast<uint32_t>(crc32_combine(largeCrc_, t.crc, static_cast<z_off_t>(t.length)));
    largeCompressed_ += t.outLen;
    if (!t.last) continue;
    c.crc = largeCrc_;
    c.compressed = largeCompressed_;
    if (!c.zip64 && c.compressed >= kMax32) return Fail("an entry grew beyond 4 GiB when compressed");
    unsigned char v[8];
    unsigned char* p = v;
    Put32(p, c.crc);
    // The CRC sits at byte 14 of the local header.
    if (!out_.PatchAt(largeHeader_ + 14, v, 4)) return OutputFailed();
    p = v;
    if (c.zip64) {
      Put64(p, c.compressed);
      // The ZIP64 compressed size sits after the 30-byte header, the name, and 12 bytes of extra
      // field: the id, the length and the uncompressed size.
      if (!out_.PatchAt(largeHeader_ + 30 + c.nameLen + 12, v, 8)) return OutputFailed();
    } else {
      Put32(p, static_cast<uint32_t>(c.compressed));
      // Byte 18 holds the 32-bit compressed size.
      if (!out_.PatchAt(largeHeader_ + 18, v, 4)) return OutputFailed();
    }
  }
  return true;
}

bool ZipWriter::WriteCentralDirectory() {
  const bool force = options_.forceZip64;
  const uint64_t cdStart = out_.Position() - start_;
  for (const Central& c : central_) {
    const std::string_view name(names_.data() + c.nameAt, c.nameLen);
    // ZIP64 fields in this order, each only where the 32-bit one is full.
    const bool bigSizes = c.zip64 || c.size >= kMax32 || c.compressed >= kMax32;
    const bool bigOffset = force || c.offset >= kMax32;
    // Sizes and offset give 4 + 16 + 8 = 28 bytes, offset alone gives 12, and neither gives 0.
    const uint16_t extraLen = static_cast<uint16_t>((bigSizes || bigOffset ? 4 : 0) + (bigSizes ? 16 : 0) +
                                                    (bigOffset ? 8 : 0));
    const bool zip64 = extraLen != 0;
    // Holds the 46-byte record, then is reused for the extra field.
    unsigned char h[46 + 28];
    unsigned char* p = h;
    Put32(p, 0x02014b50);
    // An upper byte of 0 means MS-DOS, so the low byte of the external attributes holds DOS
    // attributes.
    Put16(p, zip64 ? 45 : 20);  // made by: MS-DOS, version 2.0 or 4.5
    Put16(p, zip64 ? 45 : c.method == 8 ? 20 : 10);
    Put16(p, IsAscii(name) ? 0 : 0x0800);
    Put16(p, c.method);
    Put16(p, c.time.time);
    Put16(p, c.time.date);
    Put32(p, c.crc);
    Put32(p, bigSizes ? kMax32 : static_cast<uint32_t>(c.compressed));
    Put32(p, bigSizes ? kMax32 : static_cast<uint32_t>(c.size));
    Put16(p, c.nameLen);
    Put16(p, extraLen);
    Put16(p, 0);  // comment
    Put16(p, 0);  // disk
    Put16(p, 0);  // internal attributes
    Put32(p, c.attributes);
    Put32(p, bigOffset ? kMax32 : static_cast<uint32_t>(c.offset));
    if (!out_.Write(h, 46) || !out_.Write(name.data(), name.size())) return OutputFailed();
    if (zip64) {
      p = h;
      Put16(p, 0x0001);
      Put16(p, static_cast<uint16_t>(extraLen - 4));
      if (bigSizes) {
        Put64(p, c.size);
        Put64(p, c.compressed);
      }
      if (bigOffset) Put64(p, c.offset);
      if (!out_.Write(h, extraLen)) return OutputFailed();
    }
  }
  const uint64_t cdSize = out_.Position() - start_ - cdStart;
  const uint64_t count = central_.size();
  // 0xFFFF itself is the marker, so a count of 65535 already needs the ZIP64 end record.
  const bool zip64End = force || count >= kMax16 || cdSize >= kMax32 || cdStart >= kMax32;
  unsigned char e[56 + 20 + 22];
  unsigned char* p = e;
  if (zip64End) {
    // Where the ZIP64 end record starts, for the locator that follows it.
    const uint64_t at = out_.Position() - start_;
    Put32(p, 0x06064b50);
    // The record's size after this field: 56 - 12.
    Put64(p, 44);
    Put16(p, 45);
    Put16(p, 45);
    Put32(p, 0);
    Put32(p, 0);
    Put64(p, count);
    Put64(p, count);
    Put64(p, cdSize);
    Put64(p, cdStart);
    // The locator: disk 0, the record's offset, and 1 disk in all.
    Put32(p, 0x07064b50);
    Put32(p, 0);
    Put64(p, at);
    Put32(p, 1);
  }
  Put32(p, 0x06054b50);
  Put16(p, 0);
  Put16(p, 0);
  const uint16_t count16 = force || count >= kMax16 ? kMax16 : static_cast<uint16_t>(count);
  Put16(p, count16);
  Put16(p, count16);
  Put32(p, force ? kMax32 : Clamp32(cdSize));
  Put32(p, force ? kMax32 : Clamp32(cdStart));
  Put16(p, 0);
  // Writes the ZIP64 end record and locator when needed, then the classic end record, in one
  // piece.
  if (!out_.Write(e, static_cast<size_t>(p - e))) return OutputFailed();
  return true;
}

bool ZipWriter::Finish() {
  // A repeated call reports the earlier outcome.
  if (finished_) return !failed_;
  finished_ = true;
  if (failed_) return false;
  if (batch_ && !Submit(std::exchange(batch_, nullptr))) return false;
  if (pool_) {
    // Head(true) returns null only once the ring is empty, since nothing is being filled now.
    while (pool_->Head(true))
      if (!WriteDone(true)) return false;
    // Joins the workers.
    pool_.reset();
  }
  if (!WriteCentralDirectory()) return false;
  // Set only when the whole archive is written.
  archiveSize_ = out_.Position() - start_;
  return true;
}

}  // namespace ekbuild
