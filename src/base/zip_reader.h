// Streaming reader of ZIP archives (local headers, central directory, ZIP64,
// stored and deflated entries). It never trusts the archive: sizes and offsets
// are checked against the file, names that could leave the target folder are
// refused, and output is bounded by the declared size and checked by CRC-32.
// Pure: reads and writes through ByteSource and ByteSink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_stream.h"

namespace ek {

struct ZipEntry {
  std::wstring name;  // stored name with "/" turned into "\"
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t localHeaderOffset = 0;
  uint32_t externalAttributes = 0;
  bool isDirectory = false;
  bool safeName = false;  // relative, no drive, no "..": may be joined to a folder
  uint64_t regionEnd = 0;  // where the entry's stretch of the archive ends (the next header)

  // Stored by an MS-DOS/Windows host: the low byte of the external
  // attributes then carries the file attributes.
  [[nodiscard]] bool HostIsDos() const { return (versionMadeBy >> 8) == 0; }
};

enum class ZipError {
  None,
  ReadFailed,     // the source could not be read
  NotAZip,        // no end-of-central-directory record
  Corrupt,        // headers or offsets inconsistent with the file
  Unsupported,    // method other than stored/deflated, or encrypted
  UnsafeName,     // absolute, drive, stream or ".." name
  DataError,      // deflate stream damaged, or longer/shorter than declared
  CrcMismatch,
  WriteFailed,
};

[[nodiscard]] const wchar_t* ZipErrorText(ZipError error);

// True when the name, with "/" as "\" too, is a relative path that stays
// inside the folder it is extracted to.
[[nodiscard]] bool IsSafeEntryName(std::wstring_view name);

class ZipReader {
 public:
  ZipReader();
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Reads the central directory. The source must outlive the reader.
  // Archives whose entries overlap, share a name (ignoring case) or declare
  // sizes their data cannot have are refused as Corrupt.
  [[nodiscard]] ZipError Open(ByteSource& source);
  [[nodiscard]] const std::vector<ZipEntry>& Entries() const { return entries_; }
  // First entry with exactly this name ("\" and "/" equivalent).
  [[nodiscard]] const ZipEntry* Find(std::wstring_view name) const;
  // Streams the uncompressed data of the entry into the sink, in pieces of
  // at most kPieceSize bytes. With CrcCheck::ByCaller the checksum is left
  // to the caller (Crc32 of what reached the sink against entry.crc32): a
  // caller that hands the pieces to another thread computes it there.
  enum class CrcCheck { Here, ByCaller };
  [[nodiscard]] ZipError Extract(const ZipEntry& entry, ByteSink& sink, CrcCheck crc = CrcCheck::Here);

  // The read buffer, the output buffer and the inflate state of one
  // extraction at a time. The reader keeps one for the calls above; a thread
  // that extracts from the same reader at the same time brings its own, and
  // its own source of the same bytes (a file handle has one position).
  class Scratch {
   public:
    explicit Scratch(ByteSource* source = nullptr);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

   private:
    ByteSource* source_;  // null: the reader's
    friend class ZipReader;
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
  };
  [[nodiscard]] ZipError Extract(const ZipEntry& entry, ByteSink& sink, Scratch& scratch,
                                 CrcCheck crc = CrcCheck::Here) const;

  static constexpr size_t kPieceSize = 512 * 1024;

 private:
  [[nodiscard]] ZipError CheckLayout();

  ByteSource* source_ = nullptr;
  uint64_t centralStart_ = 0;  // entry data must lie before the central directory
  std::vector<ZipEntry> entries_;
  Scratch scratch_;  // made on the first extraction and kept for the next ones
};

// The ZIP checksum of data following `crc` (0 to start).
[[nodiscard]] uint32_t Crc32(uint32_t crc, const void* data, size_t len);

}  // namespace ek
