/*
 * Implements the slim lock and condition over the system's SRW lock and condition variable, a
 * worker thread that runs posted jobs in batches, and two users of it. RelayAhead runs a producer
 * on the worker through a bounded queue of reusable pieces. Each filled piece goes to the caller's
 * sink on the calling thread and then back to the free list for refilling. FileCloser gathers
 * files and posts them in batches as close jobs. Both rely on Worker::Drain, which waits for the
 * pending count to reach zero, before anything they lend to a job may go.
 */
#include "platform/threads.h"

#include <windows.h>

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ek::platform {

// Each class keeps a void* and casts it to the system type, which holds only while the sizes
// match; a null pointer is also the system's static initial value for both.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

void Lock::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)); }
void Lock::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)); }

void Condition::Sleep(Lock& held) {
  SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&cv_), reinterpret_cast<PSRWLOCK>(&held.srw_),
                            INFINITE, 0);
}
void Condition::SleepAtMost(Lock& held, unsigned ms) {
  SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&cv_), reinterpret_cast<PSRWLOCK>(&held.srw_), ms, 0);
}
void Condition::NotifyAll() { WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&cv_)); }

namespace {

// The pieces between the producing thread and the consuming one: a few
// buffers that go round, so the memory does not grow with the data.
class PieceQueue {
 public:
  struct Piece {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
  };

  PieceQueue(size_t pieceSize, size_t count) : pieceSize_(pieceSize), pieces_(count) {
    for (auto& p : pieces_) {
      p.data.reset(new unsigned char[pieceSize]);
      free_.push_back(&p);
    }
  }
  [[nodiscard]] size_t PieceSize() const { return pieceSize_; }

  // Producer side: a free piece to fill in place, kept until it is put;
  // null once the consumer has stopped.
  unsigned char* Claim() {
    // A piece already claimed through NextPiece is returned again, so a second Claim before Put
    // takes no other free piece.
    if (claimed_) return claimed_->data.get();
    std::lock_guard held(lock_);
    changed_.Wait(lock_, [&] { return stopped_ || !free_.empty(); });
    if (stopped_) return nullptr;
    claimed_ = free_.front();
    free_.pop_front();
    return claimed_->data.get();
  }
  // The data as the next piece (copied unless it is the claimed piece);
  // false once the consumer has stopped.
  bool Put(const void* data, size_t len) {
    // Data written in place into the claimed piece needs no copy; anything else is copied into the
    // claimed piece, claiming one if none is held, and data larger than a piece is refused.
    if (!claimed_ || data != claimed_->data.get()) {
      if (len > pieceSize_ || !Claim()) return false;
      std::memcpy(claimed_->data.get(), data, len);
    }
    Piece* p = claimed_;
    claimed_ = nullptr;
    p->size = len;
    std::lock_guard held(lock_);
    if (stopped_) return false;
    full_.push_back(p);
    changed_.NotifyAll();
    return true;
  }
  void Finish() {
    std::lock_guard held(lock_);
    finished_ = true;
    changed_.NotifyAll();
  }

  // Consumer side: the next piece, or nullptr after the last one.
  Piece* Take() {
    std::lock_guard held(lock_);
    changed_.Wait(lock_, [&] { return finished_ || !full_.empty(); });
    if (full_.empty()) return nullptr;
    Piece* p = full_.front();
    full_.pop_front();
    return p;
  }
  void Give(Piece* p) {
    std::lock_guard held(lock_);
    free_.push_back(p);
    changed_.NotifyAll();
  }
  // The consumer gives up: the producer's next Put fails.
  void Stop() {
    std::lock_guard held(lock_);
    stopped_ = true;
    changed_.NotifyAll();
  }

 private:
  const size_t pieceSize_;
  std::vector<Piece> pieces_;
  std::deque<Piece*> free_, full_;
  Piece* claimed_ = nullptr;  // the producer's, between Claim and Put
  Lock lock_;
  Condition changed_;
  bool finished_ = false, stopped_ = false;
};

class QueueSink : public ByteSink {
 public:
  explicit QueueSink(PieceQueue& q) : q_(q) {}
  bool Write(const void* data, size_t len) override { return q_.Put(data, len); }
  unsigned char* NextPiece(size_t len) override { return len <= q_.PieceSize() ? q_.Claim() : nullptr; }

 private:
  PieceQueue& q_;
};

// Passes everything on and remembers a refusal.
class WatchedSink : public ByteSink {
 public:
  explicit WatchedSink(ByteSink& sink) : sink_(sink) {}
  bool Write(const void* data, size_t len) override {
    if (!sink_.Write(data, len)) refused_ = true;
    return !refused_;
  }
  unsigned char* NextPiece(size_t len) override { return sink_.NextPiece(len); }
  [[nodiscard]] bool Refused() const { return refused_; }

 private:
  ByteSink& sink_;
  bool refused_ = false;
};

}  // namespace

bool Worker::Start() {
  // A running thread is reused; after Stop joins it, joinable is false and a new thread starts.
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Worker::Post(std::unique_ptr<Job> job) {
  if (!Start()) {
    job->Run();
    return;
  }
  std::lock_guard held(lock_);
  queue_.push_back(std::move(job));
  // Run lowers pending_ only after a whole batch has run, so Drain also waits for the batch in
  // progress.
  ++pending_;
  changed_.NotifyAll();
}

void Worker::Drain() {
  if (!thread_.joinable()) return;
  std::lock_guard held(lock_);
  changed_.Wait(lock_, [&] { return pending_ == 0; });
}

void Worker::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard held(lock_);
    stopping_ = true;
    changed_.NotifyAll();
  }
  thread_.join();
  stopping_ = false;
}

void Worker::Run() {
  std::vector<std::unique_ptr<Job>> batch;
  while (true) {
    {
      std::lock_guard held(lock_);
      changed_.Wait(lock_, [&] { return stopping_ || !queue_.empty(); });
      // Returns only when stopping and nothing is queued, so jobs posted before Stop still run.
      if (queue_.empty()) return;
      // Takes the whole queue at once, so the lock is not held while jobs run and one wake serves
      // a batch.
      batch.swap(queue_);
    }
    for (auto& job : batch) job->Run();
    const size_t done = batch.size();
    batch.clear();
    std::lock_guard held(lock_);
    pending_ -= done;
    changed_.NotifyAll();
  }
}

namespace {

class RelayJob : public Worker::Job {
 public:
  RelayJob(const std::function<void(ByteSink&)>& produce, PieceQueue& queue) : produce_(produce), queue_(queue) {}
  void Run() override {
    QueueSink into(queue_);
    produce_(into);
    queue_.Finish();
  }

 private:
  const std::function<void(ByteSink&)>& produce_;
  PieceQueue& queue_;
};

class CloseJob : public Worker::Job {
 public:
  explicit CloseJob(std::vector<File>&& files) : files_(std::move(files)) {}
  void Run() override {
    for (File& f : files_) f.Close();
  }

 private:
  std::vector<File> files_;
};

}  // namespace

bool RelayAhead(Worker& worker, const std::function<void(ByteSink&)>& produce, ByteSink& sink, size_t pieceSize,
                size_t pieces) {
  // Without a thread, WatchedSink keeps the same contract: after the first refusal every later
  // Write also reports false.
  if (!worker.Start()) {
    WatchedSink watched(sink);
    produce(watched);
    return !watched.Refused();
  }
  PieceQueue queue(pieceSize, pieces);
  worker.Post(std::make_unique<RelayJob>(produce, queue));
  bool written = true;
  while (PieceQueue::Piece* p = queue.Take()) {
    // After a refusal the loop still takes pieces without writing them and returns each one, so a
    // producer whose Put now fails is not left waiting; the loop ends at Finish.
    written = written && sink.Write(p->data.get(), p->size);
    queue.Give(p);
    if (!written) queue.Stop();
  }
  // The queue lives on this stack: the job must be over before it goes.
  worker.Drain();
  return written;
}

void FileCloser::Close(File&& file) {
  held_.push_back(std::move(file));
  // A batch is posted once batch_ files are held; with a batch of 0 or 1, each file is posted
  // alone.
  if (held_.size() >= batch_) Post();
}

void FileCloser::Post() {
  if (held_.empty()) return;
  std::vector<File> files;
  files.swap(held_);
  worker_.Post(std::make_unique<CloseJob>(std::move(files)));
  // The swap left held_ with the empty vector's capacity, so room for a batch is reserved again.
  held_.reserve(batch_);
}

void FileCloser::Drain() {
  Post();
  worker_.Drain();
}

}  // namespace ek::platform
