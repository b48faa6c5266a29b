#include "install/ahead_files.h"

#include <functional>
#include <memory>
#include <mutex>

#include "base/result.h"
#include "base/text.h"
#include "config/utilities.h"
#include "core/setup_state.h"
#include "platform/file_system.h"

namespace ek {

AheadFiles::AheadFiles(DataArchive& archive, platform::Worker* worker, bool setTime, bool setAttributes,
                       MessagePacer& pacer)
    : archive_(archive),
      worker_(worker),
      setTime_(setTime),
      setAttributes_(setAttributes),
      noLongPathPrefix_(State().NoLongPathPrefix),
      pacer_(pacer) {
  // Without a thread or a handle of its own, all are made here.
  if (worker_ && (!archive_.OpenSource(workerSource_) || !worker_->Start())) worker_ = nullptr;
  if (worker_) workerScratch_.emplace(workerSource_.bytes.get());
}

AheadFiles::~AheadFiles() {
  {
    std::lock_guard held(lock_);
    // Those still waiting are not made any more.
    while (!jobs_.empty() && jobs_.back().step == Step::Waiting) jobs_.pop_back();
    for (Job& job : jobs_)
      if (job.step == Step::Waiting) job.step = Step::Failed;
    firstWaiting_ = jobs_.size();
  }
  Stop();
  for (const Job& job : jobs_) {
    if (job.step != Step::Made) continue;
    const std::wstring file = ExtendedPathRule(PathOf(job), noLongPathPrefix_);
    Ignore(platform::SetAttributes(file, platform::kAttrNormal));  // a read-only file would stay
    Ignore(platform::DeleteFileAt(file));
  }
}

uint64_t AheadFiles::NameKey(const std::wstring& path) { return std::hash<std::wstring>{}(FoldCase(path)); }

std::wstring AheadFiles::PathOf(const Job& job) const {
  return Utf8ToWide(std::string_view(paths_).substr(job.pathAt, job.pathLength));
}

bool AheadFiles::Holds(const std::wstring& path) const {
  const uint64_t key = NameKey(path);
  if (nameSlots_[key & 0xFFFF] == 0) return false;
  std::lock_guard held(lock_);
  for (const Job& job : jobs_)
    if (job.nameKey == key) return true;
  return false;
}

bool AheadFiles::Make(const Job& job, const std::wstring& path, ZipReader::Scratch* scratch) {
  ExtractOptions options;
  options.setTime = setTime_;
  options.setAttributes = setAttributes_;
  options.mode = CreateMode::OnlyIfAbsent;
  options.inflateAhead = false;  // the other thread is making files meanwhile
  options.scratch = scratch;
  return ExtractEntryTo(archive_, *job.entry, ExtendedPathRule(path, noLongPathPrefix_), options);
}

bool AheadFiles::MakeOneHere(std::unique_lock<platform::Lock>& held, bool evenLarge) {
  size_t k = firstWaiting_;
  while (k < jobs_.size() && (jobs_[k].step != Step::Waiting || (jobs_[k].large && !evenLarge))) ++k;
  if (k == jobs_.size()) return false;
  Job& job = Take(k);  // a deque keeps its elements in place as it grows at the end
  const std::wstring path = PathOf(job);
  held.unlock();
  const bool made = Make(job, path, nullptr);  // this thread's extractions use the reader's own buffers
  held.lock();
  job.step = made ? Step::Made : Step::Failed;
  return true;
}

AheadFiles::Job& AheadFiles::Take(size_t k) {
  Job& job = jobs_[k];
  job.step = Step::Making;
  while (firstWaiting_ < jobs_.size() && jobs_[firstWaiting_].step != Step::Waiting) ++firstWaiting_;
  return job;
}

void AheadFiles::WorkerLoop() {
  std::unique_lock held(lock_);
  while (true) {
    changed_.Wait(lock_, [&] { return stopping_ || firstWaiting_ < jobs_.size(); });
    if (stopping_) break;
    Job& job = Take(firstWaiting_);
    const std::wstring path = PathOf(job);
    held.unlock();
    const bool made = Make(job, path, &*workerScratch_);
    held.lock();
    job.step = made ? Step::Made : Step::Failed;
    changed_.NotifyAll();
  }
  workerIn_ = false;
  changed_.NotifyAll();
}

bool AheadFiles::CanHold(const std::wstring& path) {
  for (const wchar_t c : path)
    if (c >= 0xD800 && c <= 0xDFFF) return Utf8ToWide(WideToUtf8(path)) == path;
  return true;
}

void AheadFiles::Hand(int index, const std::wstring& path, const ZipEntry& entry, uint32_t tag) {
  const std::string name = WideToUtf8(path);
  const uint64_t key = NameKey(path);
  uint8_t& slot = nameSlots_[key & 0xFFFF];
  if (slot < 255) ++slot;
  ++inFlight_;
  std::unique_lock held(lock_);
  // A large file goes to the worker: this thread goes on handing over the
  // small ones meanwhile.
  jobs_.push_back(Job{key, &entry, index, tag, static_cast<uint32_t>(paths_.size()),
                      static_cast<uint32_t>(name.size()), entry.uncompressedSize >= kLargeFrom, Step::Waiting});
  paths_ += name;
  if (!worker_) {
    MakeOneHere(held, true);
    return;
  }
  if (!workerIn_) {
    workerIn_ = true;
    stopping_ = false;
    struct Loop : platform::Worker::Job {
      explicit Loop(AheadFiles& owner) : owner(owner) {}
      void Run() override { owner.WorkerLoop(); }
      AheadFiles& owner;
    };
    held.unlock();
    worker_->Post(std::make_unique<Loop>(*this));
    held.lock();
  }
  changed_.NotifyAll();
  // One waiting file stays for the worker, which then never sleeps between
  // two; the others are made here.
  if (jobs_.size() - firstWaiting_ >= 2) MakeOneHere(held, false);
}

std::optional<AheadFiles::Outcome> AheadFiles::Next(bool wait) {
  std::unique_lock held(lock_);
  while (true) {
    if (jobs_.empty()) return std::nullopt;
    const Job& front = jobs_.front();
    if (front.step == Step::Made || front.step == Step::Failed) {
      Outcome o{front.index, PathOf(front), front.tag, front.step == Step::Made};
      const uint64_t key = front.nameKey;
      pathsUsed_ = front.pathAt + front.pathLength;
      jobs_.pop_front();
      --firstWaiting_;
      // The names that had their turn go, now and then, not one by one.
      if (pathsUsed_ >= 64 * 1024 && pathsUsed_ * 2 >= paths_.size()) {
        paths_.erase(0, pathsUsed_);
        for (Job& job : jobs_) job.pathAt -= static_cast<uint32_t>(pathsUsed_);
        pathsUsed_ = 0;
      }
      held.unlock();
      --inFlight_;
      uint8_t& slot = nameSlots_[key & 0xFFFF];
      if (slot < 255) --slot;
      return o;
    }
    if (!wait) return std::nullopt;
    if (MakeOneHere(held, false)) continue;
    // The worker makes the oldest file: a sleep, with the window kept alive
    // meanwhile (a large file takes seconds).
    changed_.SleepAtMost(lock_, 50);
    held.unlock();
    pacer_.Pump();
    held.lock();
  }
}

void AheadFiles::Stop() {
  std::unique_lock held(lock_);
  if (!workerIn_) return;
  stopping_ = true;
  changed_.NotifyAll();
  // The worker leaves after the file it makes; those still waiting are made here.
  while (MakeOneHere(held, true)) {
  }
  changed_.Wait(lock_, [&] { return !workerIn_; });
}

}  // namespace ek
