// Meeting points of threads, of the system's slim kind, and a relay of
// pieces from a second thread. Under Wine a wait or a wake through these
// stays inside the process; through the C++ library's own mutex and
// condition variable (semaphores and events of the Wine server, with this
// tool chain) each one is a round trip to the server: about 2 against 90
// microseconds a hand-over, and far more on an idle machine.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/byte_stream.h"
#include "platform/file_system.h"

namespace ek::platform {

// A lock that std::lock_guard and std::unique_lock take.
class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void lock();
  void unlock();

 private:
  friend class Condition;
  void* srw_ = nullptr;  // an SRWLOCK
};

class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // With `held` locked by the caller: sleeps until `ready()` holds.
  template <typename Ready>
  void Wait(Lock& held, Ready ready) {
    while (!ready()) Sleep(held);
  }
  // With `held` locked by the caller: sleeps until notified or until `ms`
  // milliseconds have passed; the caller looks again either way.
  void SleepAtMost(Lock& held, unsigned ms);
  void NotifyAll();

 private:
  void Sleep(Lock& held);
  void* cv_ = nullptr;  // a CONDITION_VARIABLE
};

// A second thread that runs jobs one after another, in the order given.
// Under Wine every thread costs about a megabyte of memory of its own, even
// an idle one: the work of a stage shares one.
class Worker {
 public:
  struct Job {
    virtual ~Job() = default;
    virtual void Run() = 0;
  };

  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { Stop(); }

  // Starts the thread unless it runs; false when no thread can be had.
  [[nodiscard]] bool Start();
  // Queues the job; runs it here when no thread can be had.
  void Post(std::unique_ptr<Job> job);
  // Returns once every queued job has run.
  void Drain();
  // Drains and ends the thread (the next Post or Start starts one again).
  void Stop();

 private:
  void Run();
  Lock lock_;
  Condition changed_;
  std::vector<std::unique_ptr<Job>> queue_;
  size_t pending_ = 0;  // queued or running
  bool stopping_ = false;
  std::thread thread_;
};

// Runs `produce` on the worker, writing into a sink whose pieces (at most
// `pieceSize` bytes, `pieces` of them under way) reach `sink` on this thread
// in the same order. False when `sink` refused a piece: the producer's next
// write then fails, and nothing after it reaches `sink`. Without a worker
// thread to be had, the producer writes to `sink` here.
[[nodiscard]] bool RelayAhead(Worker& worker, const std::function<void(ByteSink&)>& produce, ByteSink& sink,
                              size_t pieceSize, size_t pieces);

// Closes files on a worker, a few at a time. Under Wine closing a handle is
// a round trip to the server, a third of what writing a small file costs;
// the calling thread meanwhile goes on with the next files, and the worker
// wakes once for a batch, not for every file. A file handed over stays open
// (shared for reading only) until Drain: whoever looks at it in any other
// way, or hands control to anyone else, drains first.
class FileCloser {
 public:
  FileCloser(Worker& worker, size_t batch) : worker_(worker), batch_(batch) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { Drain(); }

  void Close(File&& file);
  // Hands the files held here to the worker, which closes them before any
  // job posted after.
  void Post();
  // Returns once every file handed over is closed.
  void Drain();

 private:
  Worker& worker_;
  const size_t batch_;
  std::vector<File> held_;
};

}  // namespace ek::platform
