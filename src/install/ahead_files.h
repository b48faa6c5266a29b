// Files made ahead of their turn, by the calling thread and the stage's
// worker at once. Under Wine a small file's time is mostly round trips to the
// server (to create, to receive the handle, to close) and a pass over its
// folder, which two threads overlap: on two cores the stage makes about half
// as many files again in the same time. The caller hands the files over in
// the order of its records and takes their outcomes back in that order;
// everything it shows and records follows the outcomes, so the user and the
// uninstaller see the records' order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/zip_reader.h"
#include "install/data_archive.h"
#include "platform/threads.h"

namespace ek {

class AheadFiles {
 public:
  struct Outcome {
    int index = 0;
    std::wstring path;  // as handed over
    uint32_t tag = 0;   // the caller's, as handed over
    // False: not made (the name was taken, or the writing failed and left
    // nothing); the caller goes the ordinary way for it.
    bool made = false;
  };

  // `worker` null: this thread makes every file. The files are made new
  // (never over one that is there), with the stored time and attributes as
  // `setTime` and `setAttributes` say.
  AheadFiles(DataArchive& archive, platform::Worker* worker, bool setTime, bool setAttributes, MessagePacer& pacer);
  AheadFiles(const AheadFiles&) = delete;
  AheadFiles& operator=(const AheadFiles&) = delete;
  // Stops; files made but never taken back are deleted (an abort leaves
  // nothing that nobody recorded).
  ~AheadFiles();

  // Whether a file of this name (ignoring case) is under way: the caller
  // takes the outcomes first, so that two records of one name keep their order.
  [[nodiscard]] bool Holds(const std::wstring& path) const;
  [[nodiscard]] bool Full() const { return inFlight_ >= kWindow; }
  [[nodiscard]] bool Empty() const { return inFlight_ == 0; }

  // Whether a file of this name can be handed over: a name with a lone
  // surrogate has no UTF-8 form (Windows takes it as it is), and the caller
  // makes that file itself.
  [[nodiscard]] static bool CanHold(const std::wstring& path);
  // Hands a file over (the caller has named it in the journal), and makes
  // one of the waiting files here when the worker has enough.
  void Hand(int index, const std::wstring& path, const ZipEntry& entry, uint32_t tag);
  // The outcome of the oldest file, once it is made; with `wait`, waits for
  // it (making waiting files here meanwhile, and keeping the window alive).
  // Nothing when no file is under way, or it is not made and `wait` is false.
  std::optional<Outcome> Next(bool wait);
  // The worker finishes its file and leaves (it is free for other work
  // until the next Hand); the files under way are made here.
  void Stop();

 private:
  enum class Step : uint8_t { Waiting, Making, Made, Failed };
  // Forty bytes a file, its name in `paths_`: a large file may keep
  // thousands of files waiting for their turn behind it.
  struct Job {
    uint64_t nameKey;
    const ZipEntry* entry;
    int index;
    uint32_t tag;
    uint32_t pathAt;  // in `paths_`
    uint32_t pathLength;
    bool large;
    Step step;
  };
  // How many files may be under way: enough to keep both threads busy past a
  // large file.
  static constexpr size_t kWindow = 4096;
  // Files that take long enough to be worth the worker alone.
  static constexpr uint64_t kLargeFrom = 1024 * 1024;

  // A job's name, under lock_.
  std::wstring PathOf(const Job& job) const;
  // With the worker's own buffers, or (null) the reader's, which are this thread's.
  bool Make(const Job& job, const std::wstring& path, ZipReader::Scratch* scratch);
  // Makes the oldest waiting file here (a large one only with `evenLarge`);
  // false when there is none.
  bool MakeOneHere(std::unique_lock<platform::Lock>& held, bool evenLarge);
  Job& Take(size_t k);
  void WorkerLoop();
  static uint64_t NameKey(const std::wstring& path);

  DataArchive& archive_;
  platform::Worker* worker_;
  const bool setTime_, setAttributes_;
  const bool noLongPathPrefix_;  // read here once: the worker reads no shared state
  MessagePacer& pacer_;
  DataArchive::Source workerSource_;
  std::optional<ZipReader::Scratch> workerScratch_;

  // Under lock_.
  mutable platform::Lock lock_;
  platform::Condition changed_;
  std::deque<Job> jobs_;    // oldest first
  size_t firstWaiting_ = 0;  // none before it waits to be made
  std::string paths_;        // the jobs' names, UTF-8, one after the other
  size_t pathsUsed_ = 0;     // the names before it had their turn
  bool workerIn_ = false;  // the worker's loop runs
  bool stopping_ = false;

  // The caller's own.
  size_t inFlight_ = 0;
  // How many names under way fall on each slot (at most 255: a full slot
  // stays full); a slot in use is looked at name by name.
  std::vector<uint8_t> nameSlots_ = std::vector<uint8_t>(1u << 16);
};

}  // namespace ek
