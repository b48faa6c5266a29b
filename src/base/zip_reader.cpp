#include "base/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

#include "base/path_rules.h"
#include "base/text.h"

namespace ek {
namespace {

constexpr uint32_t kEocdSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kZip64EocdSig = 0x06064b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr size_t kEocdSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kInChunk = 256 * 1024;
// Inflated pieces: into a sink's own buffers (those handed to a second
// thread are large, so that the threads change hands seldom); written
// straight to a file, a smaller one serves as well and keeps less memory.
constexpr size_t kOutChunk = ZipReader::kPieceSize;
constexpr size_t kDirectOutChunk = 128 * 1024;
static_assert(kDirectOutChunk <= kOutChunk && kInChunk <= kOutChunk);
constexpr uint64_t kMaxDeflateRatio = 1032;
// Far beyond any real archive (millions of entries), but not an allocation
// of the whole file because a damaged record says so.
constexpr uint64_t kMaxCentralDirectory = 256ull << 20;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const unsigned char* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

// Reads the ZIP64 fields that the 32-bit fields mark as 0xFFFFFFFF.
bool ApplyZip64Extra(const unsigned char* extra, size_t len, ZipEntry& e, bool needUncomp, bool needComp,
                     bool needOffset) {
  size_t p = 0;
  while (p + 4 <= len) {
    uint16_t id = Le16(extra + p);
    uint16_t size = Le16(extra + p + 2);
    if (p + 4 + size > len) return false;
    if (id == 0x0001) {
      const unsigned char* d = extra + p + 4;
      size_t q = 0;
      if (needUncomp) { if (q + 8 > size) return false; e.uncompressedSize = Le64(d + q); q += 8; }
      if (needComp) { if (q + 8 > size) return false; e.compressedSize = Le64(d + q); q += 8; }
      if (needOffset) { if (q + 8 > size) return false; e.localHeaderOffset = Le64(d + q); q += 8; }
      return true;
    }
    p += 4 + size;
  }
  return !(needUncomp || needComp || needOffset);
}

// The Info-ZIP Unicode Path field holds the UTF-8 name when the flag is absent.
bool UnicodePathExtra(const unsigned char* extra, size_t len, std::string_view rawName, std::wstring& out) {
  size_t p = 0;
  while (p + 4 <= len) {
    uint16_t id = Le16(extra + p);
    uint16_t size = Le16(extra + p + 2);
    if (p + 4 + size > len) return false;
    if (id == 0x7075 && size >= 5 && extra[p + 4] == 1) {
      uint32_t crc = Le32(extra + p + 5);
      uLong actual = crc32(0L, reinterpret_cast<const Bytef*>(rawName.data()), static_cast<uInt>(rawName.size()));
      if (crc != actual) return false;
      out = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(extra + p + 9), size - 5));
      return true;
    }
    p += 4 + size;
  }
  return false;
}

// Sizes that no real entry can have: stored data whose two sizes differ, or
// deflated data that would inflate beyond deflate's own limit (each bit of
// the stream yields at most 129 bytes, so 1032 per byte). An archive that
// declares them lies about its entries, and is refused before anything is
// written.
bool SizesArePossible(const ZipEntry& e) {
  if (e.flags & 0x0001) return true;  // encrypted: refused when extracted
  if (e.method == 0) return e.compressedSize == e.uncompressedSize;
  if (e.method == 8) return e.uncompressedSize / kMaxDeflateRatio <= e.compressedSize;
  return true;
}

// FNV-1a, 64 bits, over the characters' 16-bit halves.
uint64_t FoldedNameHash(std::wstring_view name) {
  uint64_t h = 14695981039346656037ull;
  for (wchar_t c : name) {
    h = (h ^ (static_cast<uint32_t>(c) & 0xFFFF)) * 1099511628211ull;
    h = (h ^ (static_cast<uint32_t>(c) >> 16)) * 1099511628211ull;
  }
  return h;
}

}  // namespace

const wchar_t* ZipErrorText(ZipError error) {
  switch (error) {
    case ZipError::None: return L"no error";
    case ZipError::ReadFailed: return L"the archive cannot be read";
    case ZipError::NotAZip: return L"not a ZIP archive";
    case ZipError::Corrupt: return L"the archive is damaged";
    case ZipError::Unsupported: return L"unsupported compression or encryption";
    case ZipError::UnsafeName: return L"an entry name leaves the target folder";
    case ZipError::DataError: return L"the compressed data is damaged";
    case ZipError::CrcMismatch: return L"CRC-32 mismatch";
    case ZipError::WriteFailed: return L"the output cannot be written";
  }
  return L"unknown error";
}

bool IsSafeEntryName(std::wstring_view name) {
  if (name.empty()) return false;
  if (name[0] == L'\\' || name[0] == L'/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = name.size();
    const std::wstring_view part = name.substr(start, end - start);
    if (part.empty()) {
      if (end != name.size()) return false;  // "a\\b": an empty component; a folder's own trailing "\" is fine
    } else if (part != L"." && !IsPlainPathComponent(part)) {
      // Drives, streams, devices, and names that Windows shortens: "..",
      // "... " and "a." all end in a dot or blank.
      return false;
    }
    start = end + 1;
  }
  return true;
}

struct ZipReader::Scratch::Buffers {
  // A buffer as large as the entries need, up to a bound: small files keep
  // it small. It grows in steps, so that a run of growing entries does not
  // make a new one each time.
  struct Grown {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
    unsigned char* For(uint64_t need, size_t bound) {
      const size_t want = static_cast<size_t>(std::clamp<uint64_t>(need, 16 * 1024, bound));
      if (size < want) {
        size = std::max(want, std::min(size * 4, bound));
        data.reset(new unsigned char[size]);
      }
      return data.get();
    }
  };
  Grown in;
  Grown out;  // used when a sink has no pieces of its own
  z_stream zs{};
  bool inflating = false;  // zs holds an inflate state: reset, not made again

  ~Buffers() {
    if (inflating) inflateEnd(&zs);
  }
  // A fresh raw-deflate state; false when zlib cannot make one.
  bool StartInflate() {
    if (inflating) {
      // Input left over from the previous entry is not this entry's.
      zs.next_in = nullptr;
      zs.avail_in = 0;
      return inflateReset(&zs) == Z_OK;
    }
    std::memset(&zs, 0, sizeof zs);
    inflating = inflateInit2(&zs, -MAX_WBITS) == Z_OK;
    return inflating;
  }
};

ZipReader::Scratch::Scratch(ByteSource* source) : source_(source) {}
ZipReader::Scratch::~Scratch() = default;
ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

ZipError ZipReader::Open(ByteSource& source) {
  source_ = &source;
  entries_.clear();
  const uint64_t size = source.Size();
  if (size < kEocdSize) return ZipError::NotAZip;

  const size_t tailLen = static_cast<size_t>(std::min<uint64_t>(size, 0xFFFF + kEocdSize));
  std::vector<unsigned char> tail(tailLen);
  if (!source.ReadAt(size - tailLen, tail.data(), tailLen)) return ZipError::ReadFailed;

  // Prefer the record whose comment ends exactly at the end of the file.
  size_t found = SIZE_MAX;
  for (size_t i = tailLen - kEocdSize + 1; i-- > 0;) {
    if (Le32(&tail[i]) != kEocdSig) continue;
    size_t commentLen = Le16(&tail[i + 20]);
    if (i + kEocdSize + commentLen == tailLen) { found = i; break; }
    if (found == SIZE_MAX) found = i;
  }
  if (found == SIZE_MAX) return ZipError::NotAZip;
  const unsigned char* eocd = &tail[found];
  const uint64_t eocdPos = size - tailLen + found;

  uint64_t entryCount = Le16(eocd + 10);
  uint64_t cdSize = Le32(eocd + 12);
  uint64_t cdOffset = Le32(eocd + 16);
  uint64_t cdEnd = eocdPos;  // where the central directory must end

  if (Le16(eocd + 4) != 0 || Le16(eocd + 6) != 0) return ZipError::Unsupported;  // multi-disk
  const bool saturated = entryCount == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF;
  // A ZIP64 end record, wherever it is there, tells the central directory's
  // place, also when the 32-bit fields are not full: writers add it as soon
  // as one entry needs ZIP64, and the directory then ends before it, not
  // before the end record. It lies right before its locator, at the place
  // the locator names unless data was put in front of the archive.
  uint64_t z64Pos = UINT64_MAX, z64Shift = 0;
  unsigned char z64[56];
  if (eocdPos >= 20 + sizeof z64) {
    unsigned char loc[20];
    if (!source.ReadAt(eocdPos - 20, loc, sizeof loc)) return ZipError::ReadFailed;
    if (Le32(loc) == kZip64LocatorSig) {
      const uint64_t limit = eocdPos - 20, named = Le64(loc + 8);
      for (const uint64_t at : {named, limit - sizeof z64}) {
        if (at > limit || limit - at < sizeof z64 || at < named) continue;
        if (!source.ReadAt(at, z64, sizeof z64)) return ZipError::ReadFailed;
        // The record's own size counts from after its size field.
        if (Le32(z64) == kZip64EocdSig && Le64(z64 + 4) <= limit - at - 12) {
          z64Pos = at;
          z64Shift = at - named;
          break;
        }
      }
    }
  }
  if (z64Pos != UINT64_MAX) {
    if (Le32(z64 + 16) != 0 || Le32(z64 + 20) != 0) return ZipError::Unsupported;  // multi-disk
    const uint64_t count64 = Le64(z64 + 32), size64 = Le64(z64 + 40), offset64 = Le64(z64 + 48);
    // A 32-bit field that is not full must tell the same as the ZIP64 one.
    if ((entryCount != 0xFFFF && entryCount != count64) || (cdSize != 0xFFFFFFFF && cdSize != size64) ||
        (cdOffset != 0xFFFFFFFF && cdOffset != offset64))
      return ZipError::Corrupt;
    entryCount = count64;
    cdSize = size64;
    cdOffset = offset64;
    cdEnd = z64Pos;
  } else if (saturated) {
    return ZipError::Corrupt;  // full 32-bit fields without the ZIP64 record they point to
  }
  if (cdSize > cdEnd || cdOffset > cdEnd - cdSize) return ZipError::Corrupt;
  // Data prepended to the archive shifts every offset by the same amount,
  // the ZIP64 record's too when it was not found where its locator says.
  const uint64_t base = cdEnd - cdSize - cdOffset;
  if (z64Shift != 0 && z64Shift != base) return ZipError::Corrupt;
  if (entryCount > cdSize / kCentralSize + 1) return ZipError::Corrupt;
  if (cdSize > kMaxCentralDirectory) return ZipError::Unsupported;

  centralStart_ = base + cdOffset;
  entries_.reserve(static_cast<size_t>(entryCount));

  // Read through a window: a directory of a hundred thousand entries is
  // not held whole beside the entries made of it. A record is at most
  // 46 + 3 * 65535 bytes, so it always fits.
  constexpr size_t kWindow = 256 * 1024;
  std::vector<unsigned char> window(static_cast<size_t>(std::min<uint64_t>(cdSize, kWindow)));
  uint64_t windowAt = 0;  // directory offset of window[0]
  size_t held = 0;        // bytes of the window read
  bool readFailed = false;
  auto need = [&](uint64_t at, size_t len) -> const unsigned char* {
    if (at + len > cdSize) return nullptr;
    if (at < windowAt || at + len > windowAt + held) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(window.size(), cdSize - at));
      if (!source.ReadAt(base + cdOffset + at, window.data(), n)) {
        readFailed = true;
        return nullptr;
      }
      windowAt = at;
      held = n;
    }
    return window.data() + (at - windowAt);
  };

  uint64_t p = 0;
  for (uint64_t n = 0; n < entryCount; ++n) {
    const unsigned char* h = need(p, kCentralSize);
    if (!h || Le32(h) != kCentralSig) return readFailed ? ZipError::ReadFailed : ZipError::Corrupt;
    const size_t nameLen = Le16(h + 28);
    const size_t extraLen = Le16(h + 30);
    const size_t commentLen = Le16(h + 32);
    h = need(p, kCentralSize + nameLen + extraLen + commentLen);
    if (!h) return readFailed ? ZipError::ReadFailed : ZipError::Corrupt;
    ZipEntry e;
    e.versionMadeBy = Le16(h + 4);
    e.flags = Le16(h + 8);
    e.method = Le16(h + 10);
    e.dosTime = Le16(h + 12);
    e.dosDate = Le16(h + 14);
    e.crc32 = Le32(h + 16);
    e.compressedSize = Le32(h + 20);
    e.uncompressedSize = Le32(h + 24);
    e.externalAttributes = Le32(h + 38);
    e.localHeaderOffset = Le32(h + 42);
    std::string_view rawName(reinterpret_cast<const char*>(h + kCentralSize), nameLen);
    const unsigned char* extra = h + kCentralSize + nameLen;
    if (!ApplyZip64Extra(extra, extraLen, e, e.uncompressedSize == 0xFFFFFFFF, e.compressedSize == 0xFFFFFFFF,
                         e.localHeaderOffset == 0xFFFFFFFF))
      return ZipError::Corrupt;
    std::wstring name;
    if (e.flags & 0x0800) name = Utf8ToWide(rawName);
    else if (!UnicodePathExtra(extra, extraLen, rawName, name)) name = Cp437ToWide(rawName);
    e.isDirectory = !name.empty() && (name.back() == L'/' || name.back() == L'\\');
    for (auto& c : name)
      if (c == L'/') c = L'\\';
    e.safeName = IsSafeEntryName(name);
    e.name = std::move(name);
    if (e.localHeaderOffset > cdOffset || cdOffset - e.localHeaderOffset < kLocalSize) return ZipError::Corrupt;
    e.localHeaderOffset += base;
    if (!SizesArePossible(e)) return ZipError::Corrupt;
    entries_.push_back(std::move(e));
    p += kCentralSize + nameLen + extraLen + commentLen;
  }
  window = std::vector<unsigned char>();
  return CheckLayout();
}

// Every entry owns its own stretch of the archive, up to the next local
// header: entries that share data (a classic way to multiply a small archive
// into a huge output) or a header are refused, and so are two entries that
// would land on one file, which one reader would take for the first and
// another for the second.
ZipError ZipReader::CheckLayout() {
  std::vector<uint32_t> order(entries_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return entries_[a].localHeaderOffset < entries_[b].localHeaderOffset; });
  for (size_t k = 0; k < order.size(); ++k) {
    ZipEntry& e = entries_[order[k]];
    e.regionEnd = k + 1 < order.size() ? entries_[order[k + 1]].localHeaderOffset : centralStart_;
    // At least a header and the stored data must fit before the next one.
    if (e.regionEnd - e.localHeaderOffset < kLocalSize || e.compressedSize > e.regionEnd - e.localHeaderOffset - kLocalSize)
      return ZipError::Corrupt;
  }
  order = std::vector<uint32_t>();
  // The names sorted by a hash of their folded form, sixteen bytes a name
  // instead of a set of copies: only the names of one hash are compared,
  // and a run of them stops at its first repeat (an archive of a million
  // equal names is refused at the second).
  auto folded = [&](uint32_t i) { return FoldCase(StripTrailingBackslash(entries_[i].name)); };
  std::vector<std::pair<uint64_t, uint32_t>> names(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i)
    names[i] = {FoldedNameHash(folded(static_cast<uint32_t>(i))), static_cast<uint32_t>(i)};
  std::sort(names.begin(), names.end());
  for (size_t k = 0; k < names.size();) {
    size_t end = k + 1;
    while (end < names.size() && names[end].first == names[k].first) ++end;
    if (end - k > 1) {
      std::unordered_set<std::wstring> seen;
      for (size_t j = k; j < end; ++j)
        if (!seen.insert(folded(names[j].second)).second) return ZipError::Corrupt;
    }
    k = end;
  }
  return ZipError::None;
}

const ZipEntry* ZipReader::Find(std::wstring_view name) const {
  std::wstring wanted(name);
  for (auto& c : wanted)
    if (c == L'/') c = L'\\';
  for (const auto& e : entries_)
    if (e.name == wanted) return &e;
  return nullptr;
}

ZipError ZipReader::Extract(const ZipEntry& entry, ByteSink& sink, CrcCheck check) {
  return Extract(entry, sink, scratch_, check);
}

ZipError ZipReader::Extract(const ZipEntry& entry, ByteSink& sink, Scratch& scratch, CrcCheck check) const {
  ByteSource* const source = scratch.source_ ? scratch.source_ : source_;
  if (!source) return ZipError::ReadFailed;
  if (entry.flags & 0x0001) return ZipError::Unsupported;  // encrypted
  if (entry.method != 0 && entry.method != 8) return ZipError::Unsupported;

  unsigned char lh[kLocalSize];
  if (!source->ReadAt(entry.localHeaderOffset, lh, sizeof lh)) return ZipError::ReadFailed;
  if (Le32(lh) != kLocalSig) return ZipError::Corrupt;
  const uint64_t dataStart = entry.localHeaderOffset + kLocalSize + Le16(lh + 26) + Le16(lh + 28);
  // The data must lie between its header and the next one (or the central
  // directory).
  const uint64_t end = entry.regionEnd ? entry.regionEnd : centralStart_;
  if (dataStart > end || entry.compressedSize > end - dataStart) return ZipError::Corrupt;

  if (!scratch.buffers_) scratch.buffers_ = std::make_unique<Scratch::Buffers>();
  Scratch::Buffers& b = *scratch.buffers_;
  unsigned char* const in = b.in.For(entry.compressedSize, kInChunk);
  const size_t inChunk = b.in.size;
  const bool checkCrc = check == CrcCheck::Here;
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t written = 0;

  if (entry.method == 0) {
    if (entry.compressedSize != entry.uncompressedSize) return ZipError::Corrupt;
    uint64_t left = entry.compressedSize;
    uint64_t off = dataStart;
    while (left > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, inChunk));
      unsigned char* piece = sink.NextPiece(n);
      if (!piece) piece = in;
      if (!source->ReadAt(off, piece, n)) return ZipError::ReadFailed;
      if (checkCrc) crc = crc32(crc, piece, static_cast<uInt>(n));
      if (!sink.Write(piece, n)) return ZipError::WriteFailed;
      off += n;
      left -= n;
      written += n;
    }
  } else {
    if (!b.StartInflate()) return ZipError::DataError;
    z_stream& zs = b.zs;
    uint64_t left = entry.compressedSize;
    uint64_t off = dataStart;
    bool ended = false;
    while (!ended) {
      if (zs.avail_in == 0) {
        if (left == 0) return ZipError::DataError;  // stream ends before its end marker
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, inChunk));
        if (!source->ReadAt(off, in, n)) return ZipError::ReadFailed;
        off += n;
        left -= n;
        zs.next_in = in;
        zs.avail_in = static_cast<uInt>(n);
      }
      unsigned char* out = sink.NextPiece(kOutChunk);
      size_t room = kOutChunk;
      if (!out) {
        out = b.out.For(entry.uncompressedSize, kDirectOutChunk);
        room = b.out.size;
      }
      zs.next_out = out;
      zs.avail_out = static_cast<uInt>(room);
      int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) ended = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR) return ZipError::DataError;
      const size_t produced = room - zs.avail_out;
      if (rc == Z_BUF_ERROR && produced == 0 && zs.avail_in != 0) return ZipError::DataError;
      if (produced) {
        // Never write more than the entry declares: a bomb stops here.
        if (produced > entry.uncompressedSize - written) return ZipError::DataError;
        if (checkCrc) crc = crc32(crc, out, static_cast<uInt>(produced));
        if (!sink.Write(out, produced)) return ZipError::WriteFailed;
        written += produced;
      }
    }
  }
  if (written != entry.uncompressedSize) return ZipError::DataError;
  if (checkCrc && static_cast<uint32_t>(crc) != entry.crc32) return ZipError::CrcMismatch;
  return ZipError::None;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t len) {
  uLong c = crc;
  const auto* p = static_cast<const Bytef*>(data);
  // zlib takes at most 4 GiB a call.
  while (len > 0) {
    const uInt n = static_cast<uInt>(std::min<size_t>(len, 1u << 30));
    c = crc32(c, p, n);
    p += n;
    len -= n;
  }
  return static_cast<uint32_t>(c);
}

}  // namespace ek
