// The data archive: the package's payload ZIP, its entries named by the
// numbers of the [Files] records, and the extraction of one entry to a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/zip_reader.h"
#include "platform/file_system.h"
#include "platform/threads.h"

namespace ek {

class DataArchive {
 public:
  DataArchive() = default;
  DataArchive(const DataArchive&) = delete;
  DataArchive& operator=(const DataArchive&) = delete;
  ~DataArchive() { Close(); }

  // False when the file cannot be opened or the archive is refused
  // (Refused() then tells why: the package is damaged).
  [[nodiscard]] bool Open(const std::wstring& path);
  // The archive as it lies inside another file (the setup file itself).
  [[nodiscard]] bool OpenWithin(const std::wstring& path, uint64_t offset, uint64_t size);
  void Close();
  [[nodiscard]] bool IsOpen() const { return source_ != nullptr; }
  [[nodiscard]] ZipError Refused() const { return refused_; }

  // A handle of its own on the same bytes, for a second thread that
  // extracts at the same time.
  struct Source {
    platform::File file;
    std::unique_ptr<platform::FileByteSource> bytes;
  };
  [[nodiscard]] bool OpenSource(Source& source) const;

  // The entry of a record number, or nullptr.
  [[nodiscard]] const ZipEntry* Entry(size_t record) const;
  ZipReader& zip() { return zip_; }

 private:
  bool Read();

  std::wstring path_;
  std::optional<std::pair<uint64_t, uint64_t>> within_;  // offset and size inside the file
  platform::File file_;
  std::unique_ptr<platform::FileByteSource> source_;
  ZipReader zip_;
  // The entries named by a record number (decimal, as the record's key),
  // sorted by it: eight bytes a file. Folder records have no entry, so the
  // numbers need not be dense.
  struct Numbered {
    uint32_t number;
    uint32_t entry;
  };
  std::vector<Numbered> byNumber_;
  ZipError refused_ = ZipError::None;
};

// The copy of the data archive in the setup's temporary folder.
std::wstring DataArchivePath();

// Pending window messages at most every few hundredths of a second: often
// enough for the window to repaint and a close request to come through,
// without a round trip to the window system for each of thousands of small
// files.
class MessagePacer {
 public:
  void Pump();

 private:
  std::chrono::steady_clock::time_point last_{};
};

// Why an entry could not be written: the Windows cause of a failed write,
// or the damage of the package itself.
struct ExtractFailure {
  std::wstring cause;
  ZipError damage = ZipError::None;  // not None: the archive, not the disk, failed
  bool existed = false;              // CreateMode::OnlyIfAbsent found a file there
};

// How the file is made: over one that may be there, where none is known to
// be (the name is then looked up once, not twice), or only where none is.
enum class CreateMode { Replace, Absent, OnlyIfAbsent };

// How one entry is written.
struct ExtractOptions {
  bool setTime = false;        // the stored time
  bool setAttributes = false;  // the stored read-only, hidden, system and archive attributes
  CreateMode mode = CreateMode::Replace;
  // Large entries are inflated on the worker, ahead of the writing.
  platform::Worker* worker = nullptr;
  // The written file is closed there (files queued before a large entry
  // are closed before it starts).
  platform::FileCloser* closer = nullptr;
  // Keeps the window alive between the pieces of a file.
  MessagePacer* pacer = nullptr;
  // Large entries inflated on a second thread (`worker`, or one of their
  // own); without, every entry is done on the calling thread.
  bool inflateAhead = true;
  // The buffers of a thread that extracts beside another; null: the reader's own.
  ZipReader::Scratch* scratch = nullptr;
};

// Writes one entry to an exact path; false with the reason in `failure`.
// A damaged entry leaves no file that looks installed.
[[nodiscard]] bool ExtractEntryTo(DataArchive& archive, const ZipEntry& entry, const std::wstring& dest,
                                  const ExtractOptions& options = {}, ExtractFailure* failure = nullptr);

// ZipReader::Extract with the reading and inflating done on the worker a
// few pieces ahead of the sink, which is written (and the checksum
// computed) on the calling thread in the same order: the processor and the
// disk work at the same time. Worth its thread for large entries only.
[[nodiscard]] ZipError ExtractAhead(platform::Worker& worker, ZipReader& zip, const ZipEntry& entry, ByteSink& sink);

// Unpacks the uninstaller of this setup's own package, read from the setup
// file itself, to a file; false when the package has none or it cannot be
// written.
[[nodiscard]] bool UnpackOwnUninstaller(const std::wstring& dest);
// Unpacks the entry of a record number from a data archive to a file.
[[nodiscard]] bool UnpackArchiveEntry(const std::wstring& archivePath, size_t index, const std::wstring& dest);

}  // namespace ek
