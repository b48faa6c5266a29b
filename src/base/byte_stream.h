// Where bytes come from and go to: the two small interfaces through which the
// pure readers (ZIP archives, the package trailer) touch files, memory or
// anything else. Pure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual uint64_t Size() const = 0;
  // Reads exactly len bytes at offset; false on any shortfall or error.
  [[nodiscard]] virtual bool ReadAt(uint64_t offset, void* buffer, size_t len) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  [[nodiscard]] virtual bool Write(const void* data, size_t len) = 0;
  // A buffer of at least `len` bytes of the sink's own into which the
  // producer may put the next piece, then passed to Write: a sink that keeps
  // pieces is spared a copy and the producer a buffer. Asked again before
  // each piece; until that Write it returns the same buffer. Null: the
  // producer writes from a buffer of its own.
  [[nodiscard]] virtual unsigned char* NextPiece(size_t len) {
    (void)len;
    return nullptr;
  }
};

}  // namespace ek
