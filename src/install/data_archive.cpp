#include "install/data_archive.h"

#include <algorithm>

#include "base/result.h"
#include "base/text.h"
#include "config/utilities.h"
#include "core/failure_report.h"
#include "core/host.h"
#include "core/setup_state.h"
#include "platform/system.h"

namespace ek {

bool DataArchive::Open(const std::wstring& path) {
  Close();
  path_ = path;
  within_.reset();
  if (!file_.OpenRead(path)) return false;
  source_ = std::make_unique<platform::FileByteSource>(file_);
  return Read();
}

bool DataArchive::OpenWithin(const std::wstring& path, uint64_t offset, uint64_t size) {
  Close();
  path_ = path;
  within_.emplace(offset, size);
  if (!file_.OpenRead(path)) return false;
  source_ = std::make_unique<platform::FileByteSource>(file_, offset, size);
  return Read();
}

bool DataArchive::OpenSource(Source& source) const {
  if (!IsOpen() || !source.file.OpenRead(path_)) return false;
  source.bytes = within_ ? std::make_unique<platform::FileByteSource>(source.file, within_->first, within_->second)
                         : std::make_unique<platform::FileByteSource>(source.file);
  // The same bytes as the reader's, or none: a file replaced meanwhile is not read.
  return source.bytes->Size() == source_->Size();
}

bool DataArchive::Read() {
  refused_ = zip_.Open(*source_);
  if (refused_ != ZipError::None) return false;
  const auto& entries = zip_.Entries();
  byNumber_.clear();
  byNumber_.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // The record's text form exactly: "7", never "07" or "+7".
    const std::wstring& name = entries[i].name;
    const auto n = ParseUnsignedDecimal(name);
    if (n && *n < UINT32_MAX && ToText(static_cast<int64_t>(*n)) == name)
      byNumber_.push_back({static_cast<uint32_t>(*n), static_cast<uint32_t>(i)});
  }
  // Of equal names the first entry counts.
  std::stable_sort(byNumber_.begin(), byNumber_.end(),
                   [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
  return true;
}

const ZipEntry* DataArchive::Entry(size_t record) const {
  const auto it = std::lower_bound(byNumber_.begin(), byNumber_.end(), record,
                                   [](const Numbered& a, size_t n) { return a.number < n; });
  if (it == byNumber_.end() || it->number != record) return nullptr;
  return &zip_.Entries()[it->entry];
}

void DataArchive::Close() {
  source_.reset();
  file_.Close();
}

std::wstring DataArchivePath() { return State().SetupTempDir + L"\\ekdatafile.zip"; }

void MessagePacer::Pump() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(20)) return;
  last_ = now;
  host().Pump();
}

namespace {

// A file being written, with the window kept alive between its pieces.
class PacedFileSink : public ByteSink {
 public:
  PacedFileSink(platform::File& file, MessagePacer* pacer) : file_(file), pacer_(pacer) {}
  bool Write(const void* data, size_t len) override {
    if (!file_.Write(data, len)) return false;
    if (pacer_) pacer_->Pump();
    return true;
  }

 private:
  platform::File& file_;
  MessagePacer* pacer_;
};

// Passes the data on and computes its checksum on the way.
class ChecksumSink : public ByteSink {
 public:
  explicit ChecksumSink(ByteSink& sink) : sink_(sink) {}
  bool Write(const void* data, size_t len) override {
    crc = Crc32(crc, data, len);
    return sink_.Write(data, len);
  }
  unsigned char* NextPiece(size_t len) override { return sink_.NextPiece(len); }
  uint32_t crc = 0;

 private:
  ByteSink& sink_;
};

}  // namespace

ZipError ExtractAhead(platform::Worker& worker, ZipReader& zip, const ZipEntry& entry, ByteSink& sink) {
  ChecksumSink checked(sink);
  ZipError inflated = ZipError::None;
  const bool written = platform::RelayAhead(
      worker, [&](ByteSink& pieces) { inflated = zip.Extract(entry, pieces, ZipReader::CrcCheck::ByCaller); },
      checked, ZipReader::kPieceSize, 2);
  // The sink's own failure comes first: the reader only saw it stop.
  if (!written) return ZipError::WriteFailed;
  if (inflated != ZipError::None) return inflated;
  return checked.crc == entry.crc32 ? ZipError::None : ZipError::CrcMismatch;
}

// Entries from this size on are inflated on a second thread while the
// written pieces go to the disk; a smaller one is done before a thread
// would have started.
constexpr uint64_t kInflateAheadFrom = 1024 * 1024;

bool ExtractEntryTo(DataArchive& a, const ZipEntry& e, const std::wstring& dest, const ExtractOptions& options,
                    ExtractFailure* failure) {
  platform::File out;
  bool existed = false;
  const CreateMode mode = options.mode;
  const bool created = mode == CreateMode::Replace ? out.Create(dest)
                       : mode == CreateMode::Absent ? out.CreateAbsent(dest)
                                                    : out.CreateNew(dest, &existed);
  if (!created) {
    if (failure) {
      failure->existed = existed;
      if (!existed) failure->cause = FailureCause();
    }
    return false;
  }
  PacedFileSink sink(out, options.pacer);
  ZipError err;
  if (e.uncompressedSize >= kInflateAheadFrom && options.inflateAhead) {
    if (options.closer) options.closer->Post();  // closed before the entry starts
    if (options.worker) {
      err = ExtractAhead(*options.worker, a.zip(), e, sink);
    } else {
      platform::Worker own;
      err = ExtractAhead(own, a.zip(), e, sink);
    }
  } else {
    err = options.scratch ? a.zip().Extract(e, sink, *options.scratch) : a.zip().Extract(e, sink);
  }
  if (failure) {
    if (err == ZipError::WriteFailed) failure->cause = FailureCause();
    else if (err != ZipError::None) failure->damage = err;
  }
  if (err != ZipError::None) {
    out.Close();
    // A damaged entry must not leave a file that looks installed; what
    // cannot be deleted is replaced or reported by the caller.
    Ignore(platform::DeleteFileAt(dest));
    return false;
  }
  std::optional<uint64_t> time;
  std::optional<uint32_t> attributes;
  if (options.setTime) time = platform::DosTimeToFileTime(e.dosDate, e.dosTime);
  if (options.setAttributes && e.HostIsDos()) attributes = e.externalAttributes & 0x27;  // read-only, hidden, system, archive
  // Both through the open file, in one call; when that is refused, each on
  // its own by the path. A time or attributes that cannot be set leave the
  // file installed as it is.
  const bool stamped = out.SetTimeAndAttributes(time, attributes);
  if (stamped && options.closer) {
    options.closer->Close(std::move(out));
    return true;
  }
  out.Close();
  if (!stamped) {
    if (time) Ignore(platform::SetLastWriteTime(dest, *time));
    if (attributes) Ignore(platform::SetAttributes(dest, *attributes ? *attributes : platform::kAttrNormal));
  }
  return true;
}

bool UnpackOwnUninstaller(const std::wstring& dest) {
  const auto& s = State();
  const int index = SetupInt(L"UninstallIndex", -1);
  if (index < 0) return false;
  DataArchive archive;
  if (!archive.OpenWithin(platform::ModulePath(), s.EngineSize, s.DataArchiveSize)) return false;
  const ZipEntry* e = archive.Entry(static_cast<size_t>(index));
  return e && ExtractEntryTo(archive, *e, dest);
}

bool UnpackArchiveEntry(const std::wstring& archivePath, size_t index, const std::wstring& dest) {
  DataArchive archive;
  if (!archive.Open(archivePath)) return false;
  const ZipEntry* e = archive.Entry(index);
  return e && ExtractEntryTo(archive, *e, dest);
}

}  // namespace ek
