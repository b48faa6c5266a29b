/*
 * Wraps Win32 file, folder, time and text-encoding calls in small functions that report failure as
 * false, an empty string or an empty optional instead of an error code. File owns one handle
 * through a UniqueFile kept in its Impl. Each of its open methods replaces whatever handle it
 * held, and Size, Seek, Read and Write act on that handle, failing or giving zero while nothing is
 * open. The whole-file helpers, Utf8FileWriter and the text-file functions all write through
 * File::Write. Times travel as one 64-bit FILETIME tick count, split into and joined from the two
 * 32-bit halves Windows uses.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <algorithm>

#include "platform/handles.h"
#include "platform/system_library.h"

namespace ek::platform {

// A failed attribute lookup (missing path, no access, bad name) gives false, and so does a folder.
bool FileExists(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CreateDirectoryOne(const std::wstring& path) { return ::CreateDirectoryW(path.c_str(), nullptr) != 0; }

// Recurses up the backslash-separated path, making each missing parent before its child. For
// "C:\a\b" the parent "C:\a" is made first, and its own parent "C:" is skipped as a drive.
bool CreateDirectoryTree(const std::wstring& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  std::wstring p = StripTrailingBackslash(path);
  size_t cut = p.find_last_of(L'\\');
  // When there is no backslash (npos) or only a leading one (cut 0), no parent step is taken and
  // the path is created directly.
  if (cut != std::wstring::npos && cut > 0) {
    std::wstring parent = p.substr(0, cut);
    if (!(parent.size() == 2 && parent[1] == L':') && !DirectoryExists(parent) && !CreateDirectoryTree(parent))
      return false;
  }
  // A failed create still counts as success when the folder is there afterwards, for example when
  // something else made it between the check and the call.
  return CreateDirectoryOne(p) || DirectoryExists(p);
}

bool DeleteFileAt(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != 0; }
bool RemoveDirectoryAt(const std::wstring& path) { return ::RemoveDirectoryW(path.c_str()) != 0; }

bool CopyFileTo(const std::wstring& from, const std::wstring& to, bool replace) {
  // CopyFileW's third argument means fail-if-exists, so it is passed as the negation of replace.
  return ::CopyFileW(from.c_str(), to.c_str(), replace ? FALSE : TRUE) != 0;
}

std::optional<uint32_t> GetAttributes(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return a;
}

bool SetAttributes(const std::wstring& path, uint32_t attributes) {
  return ::SetFileAttributesW(path.c_str(), attributes) != 0;
}

bool IsReadOnly(const std::wstring& path) {
  auto a = GetAttributes(path);
  return a && (*a & FILE_ATTRIBUTE_READONLY);
}

std::optional<uint64_t> LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
  // Joins the high and low halves into one tick count; ToFileTime below splits such a count back.
  return (static_cast<uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
}

namespace {
FILETIME ToFileTime(uint64_t t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}
}  // namespace

bool SetLastWriteTime(const std::wstring& path, uint64_t fileTime) {
  // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs, and FILE_FLAG_BACKUP_SEMANTICS lets
  // CreateFileW open a folder as well, so this also works on folders.
  UniqueFile h(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return false;
  FILETIME ft = ToFileTime(fileTime);
  // Null creation and access times leave those two untouched.
  return ::SetFileTime(h.get(), nullptr, nullptr, &ft) != 0;
}

bool SetCreationTimeNow(const std::wstring& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS this opens files only, not folders, and it fails while
  // another process holds the file open for writing.
  UniqueFile h(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return false;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return ::SetFileTime(h.get(), &now, nullptr, nullptr) != 0;
}

std::optional<uint64_t> ChangeTime(const std::wstring& path) {
  // All three share modes let the open succeed while others hold the file, even for deletion;
  // backup semantics admits folders.
  UniqueFile h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILE_BASIC_INFO info{};
  // The handle is tested before the query, so GetFileInformationByHandleEx never receives an
  // invalid handle.
  if (!h || !::GetFileInformationByHandleEx(h.get(), FileBasicInfo, &info, sizeof info)) return std::nullopt;
  return static_cast<uint64_t>(info.ChangeTime.QuadPart);
}

// DOS date bits hold the day in 0-4 and the month in 5-8; DOS time bits hold seconds/2 in 0-4, the
// minute in 5-10 and the hour in 11-15.
std::optional<uint64_t> DosTimeToFileTime(uint16_t dosDate, uint16_t dosTime) {
  FILETIME local, utc;
  if (!::DosDateTimeToFileTime(dosDate, dosTime, &local)) return std::nullopt;
  // DosDateTimeToFileTime accepts some impossible dates; check the parts.
  const unsigned month = (dosDate >> 5) & 0x0F, day = dosDate & 0x1F;
  const unsigned hour = dosTime >> 11, minute = (dosTime >> 5) & 0x3F, sec2 = dosTime & 0x1F;
  // sec2 counts two-second steps, so 29 is 58 s and 30 would be a sixtieth second. A day of 0, or
  // a month of 0 or 13-15, fits the bit fields but names no date.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || sec2 > 29) return std::nullopt;
  // The DOS value carries no time zone, so it is read as local time and shifted to UTC.
  if (!::LocalFileTimeToFileTime(&local, &utc)) return std::nullopt;
  return (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
}

// A failed FindFirstFileW, whether from no match or an unreadable folder, yields an empty list, so
// the two cases look alike to the caller.
std::vector<DirEntry> ListDirectory(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<DirEntry> out;
  WIN32_FIND_DATAW fd;
  // Exactly one backslash is added, so folder is expected without a trailing one.
  std::wstring search = folder + L"\\" + pattern;
  UniqueFind h(::FindFirstFileW(search.c_str(), &fd));
  if (!h) return out;
  do {
    std::wstring name = fd.cFileName;
    // Skips the entries that stand for the folder itself and its parent.
    if (name == L"." || name == L"..") continue;
    out.push_back(DirEntry{name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, fd.dwFileAttributes});
  } while (::FindNextFileW(h.get(), &fd));
  return out;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  File f;
  if (!f.OpenRead(path)) return std::nullopt;
  uint64_t size = f.Size();
  // Files over 2 GiB (1ull << 31 bytes) are refused before any allocation; exactly 2 GiB still
  // passes.
  if (size > (1ull << 31)) return std::nullopt;
  std::string data(static_cast<size_t>(size), '\0');
  // An empty file skips the read and gives an empty string, not nothing.
  if (size && !f.ReadAt(0, data.data(), data.size())) return std::nullopt;
  return data;
}

bool WriteWholeFile(const std::wstring& path, std::string_view bytes) {
  File f;
  // Create truncates an existing file first, so when the write fails the old content is already
  // gone.
  if (!f.Create(path)) return false;
  return f.Write(bytes.data(), bytes.size());
}

// Keeps the Windows handle type out of the header; the handle's traits treat INVALID_HANDLE_VALUE
// as closed.
struct File::Impl {
  UniqueFile handle;
};

// Each File allocates its Impl, and the defaulted moves hand that pointer over, so a moved-from
// File has a null impl_ and may only be destroyed or assigned to.
File::File() : impl_(std::make_unique<Impl>()) {}
File::~File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;

bool File::OpenRead(const std::wstring& path) {
  // reset closes any handle held before, so reopening a File drops the earlier file even when the
  // new open fails.
  impl_->handle.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  return IsOpen();
}

bool File::Create(const std::wstring& path) {
  impl_->handle.reset(::CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsOpen();
}

bool File::CreateNew(const std::wstring& path, bool* existed) {
  impl_->handle.reset(::CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  // GetLastError is read straight after CreateFileW, before another call can overwrite it. Other
  // failures, such as a missing folder, leave *existed false.
  if (existed) *existed = !IsOpen() && ::GetLastError() == ERROR_FILE_EXISTS;
  return IsOpen();
}

bool File::CreateAbsent(const std::wstring& path) {
  bool existed = false;
  // Only when the name turns out to exist does this fall back to Create, which truncates it; any
  // other CreateNew failure returns false without a retry.
  return CreateNew(path, &existed) || (existed && Create(path));
}

bool File::CreateTemporary(const std::wstring& path) {
  // Because of CREATE_NEW, an existing file under the name makes this fail instead of being taken
  // over.
  impl_->handle.reset(::CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return IsOpen();
}

bool File::OpenReadWrite(const std::wstring& path) {
  impl_->handle.reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsOpen();
}

bool File::IsOpen() const { return static_cast<bool>(impl_->handle); }
void File::Close() { impl_->handle.reset(); }

// Gives 0 both for an empty file and on failure, so this value alone cannot tell the two apart.
uint64_t File::Size() const {
  LARGE_INTEGER li;
  if (!IsOpen() || !::GetFileSizeEx(impl_->handle.get(), &li)) return 0;
  return static_cast<uint64_t>(li.QuadPart);
}

bool File::Seek(uint64_t offset) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(offset);
  // Sets the one file position that Read and Write both use.
  return IsOpen() && ::SetFilePointerEx(impl_->handle.get(), li, nullptr, FILE_BEGIN);
}

std::optional<size_t> File::Read(void* buffer, size_t len) {
  if (!IsOpen()) return std::nullopt;
  size_t total = 0;
  auto* p = static_cast<unsigned char*>(buffer);
  while (total < len) {
    // ReadFile takes a DWORD count, so a large request is read in pieces of at most 1 GiB: 3 GiB
    // takes three calls.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(len - total, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(impl_->handle.get(), p + total, chunk, &got, nullptr)) return std::nullopt;
    // Zero bytes read means end of file, so the total can fall short of len without any error.
    if (got == 0) break;
    total += got;
  }
  return total;
}

bool File::ReadAt(uint64_t offset, void* buffer, size_t len) {
  if (!Seek(offset)) return false;
  auto got = Read(buffer, len);
  // A short read counts as failure here: every one of the len bytes must arrive.
  return got && *got == len;
}

bool File::Write(const void* data, size_t len) {
  if (!IsOpen()) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  while (len > 0) {
    // The same 1 GiB pieces apply. The pointer advances by what WriteFile reports, and a report of
    // zero fails instead of looping forever.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(len, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(impl_->handle.get(), p, chunk, &put, nullptr) || put == 0) return false;
    p += put;
    len -= put;
  }
  return true;
}

bool Utf8FileWriter::Create(const std::wstring& path, bool byteOrderMark) {
  // ok_ starts from the open result. The byte-order mark goes into the buffer, so it reaches the
  // file with the first flush.
  ok_ = file_.Create(path);
  buffer_.clear();
  if (byteOrderMark) buffer_ = "\xEF\xBB\xBF";
  return ok_;
}

void Utf8FileWriter::Write(std::wstring_view text) {
  if (!ok_) return;
  buffer_ += WideToUtf8(text);
  // Text collects until the buffer holds at least 64 KiB (65536 bytes) and then goes out in one
  // write. After a failed flush ok_ stays false and all later text is dropped.
  if (buffer_.size() >= 64 * 1024) ok_ = Flush();
}

bool Utf8FileWriter::Flush() {
  // The buffer is cleared whether or not the write succeeds.
  const bool written = buffer_.empty() || file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return written;
}

bool Utf8FileWriter::Close() {
  if (ok_) ok_ = Flush();
  file_.Close();
  buffer_ = std::string();
  return ok_;
}

bool File::SetTimeAndAttributes(std::optional<uint64_t> lastWrite, std::optional<uint32_t> attributes) {
  if (!IsOpen()) return false;
  if (!lastWrite && !attributes) return true;
  FILE_BASIC_INFO info{};  // zero: the time or the attributes stay as they are
  if (lastWrite) info.LastWriteTime.QuadPart = static_cast<LONGLONG>(*lastWrite);
  // A zero FileAttributes would mean "unchanged", so an explicit request for no attributes is sent
  // as FILE_ATTRIBUTE_NORMAL.
  if (attributes) info.FileAttributes = *attributes ? *attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(impl_->handle.get(), FileBasicInfo, &info, sizeof info) != 0;
}

std::wstring FileVersionText(const std::wstring& path) {
  // version.dll is not a known DLL: imported, it would be looked for beside
  // the setup file first.
  static const auto infoSize =
      SystemFunction<decltype(&::GetFileVersionInfoSizeW)>(L"version.dll", "GetFileVersionInfoSizeW");
  // The three entry points are resolved once, on the first call, and kept in statics; if any is
  // missing, every call gives an empty string.
  static const auto info = SystemFunction<decltype(&::GetFileVersionInfoW)>(L"version.dll", "GetFileVersionInfoW");
  static const auto query = SystemFunction<decltype(&::VerQueryValueW)>(L"version.dll", "VerQueryValueW");
  if (!infoSize || !info || !query) return std::wstring();
  DWORD handle = 0;
  DWORD size = infoSize(path.c_str(), &handle);
  if (size == 0) return std::wstring();
  std::vector<unsigned char> data(size);
  if (!info(path.c_str(), 0, size, data.data())) return std::wstring();
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // The root query "\\" yields the fixed-size block, and the length check rejects a block shorter
  // than VS_FIXEDFILEINFO.
  if (!query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) || !fixed || len < sizeof *fixed)
    return std::wstring();
  return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

std::wstring ModulePath() {
  std::wstring buf(MAX_PATH, L'\0');
  while (true) {
    // When the path does not fit, GetModuleFileNameW truncates it and returns the buffer size, so
    // any result not below the size means grow. The buffer doubles from MAX_PATH: 260, 520, 1040
    // and so on.
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::wstring CurrentDirectory() {
  // With no buffer, the call returns the length including the terminating null. The second call
  // returns the length without it, so the resize drops the null.
  DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::wstring();
  std::wstring buf(n, L'\0');
  n = ::GetCurrentDirectoryW(n, buf.data());
  buf.resize(n);
  return buf;
}

bool SetCurrentDir(const std::wstring& path) { return ::SetCurrentDirectoryW(path.c_str()) != 0; }

std::wstring TempFolder() {
  wchar_t buf[MAX_PATH + 1];
  // GetTempPathW returns a count larger than the buffer when the path does not fit, and that case
  // counts as failure here.
  DWORD n = ::GetTempPathW(MAX_PATH, buf);
  if (n == 0 || n > MAX_PATH) return std::wstring();
  std::wstring out(buf, n);
  return StripTrailingBackslash(out);
}

std::wstring LongPathName(const std::wstring& path, bool* failed) {
  if (failed) *failed = false;
  // A failed size query returns empty with *failed still false. A failed second call, or one whose
  // length is not below need, returns the path unchanged with *failed set.
  DWORD need = ::GetLongPathNameW(path.c_str(), nullptr, 0);
  if (need == 0) return std::wstring();
  std::wstring buf(need, L'\0');
  DWORD n = ::GetLongPathNameW(path.c_str(), buf.data(), need);
  if (n == 0 || n >= need) {
    if (failed) *failed = true;
    return path;
  }
  buf.resize(n);
  return buf;
}

std::optional<uint64_t> FreeBytesForCaller(const std::wstring& root) {
  ULARGE_INTEGER avail, total, freeAll;
  // Returns the bytes available to the calling user, which disk quotas can make smaller than the
  // drive's total free space.
  if (!::GetDiskFreeSpaceExW(root.c_str(), &avail, &total, &freeAll)) return std::nullopt;
  return avail.QuadPart;
}

std::wstring AnsiToWide(std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  // Two passes: the first asks for the length in wide characters, and the second fills a string of
  // exactly that size from the system ANSI code page.
  int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::string WideToAnsi(std::wstring_view text) {
  if (text.empty()) return std::string();
  int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

DecodedText ReadTextFile(const std::wstring& path, TextEncoding fallback, bool* ok) {
  auto bytes = ReadWholeFile(path);
  // *ok reports only whether the bytes could be read; decoding never changes it.
  if (ok) *ok = bytes.has_value();
  // When the read fails, the result is empty text tagged with the fallback encoding.
  if (!bytes) return DecodedText{std::wstring(), fallback};
  return DecodeText(*bytes, fallback, &AnsiToWide);
}

bool WriteTextFile(const std::wstring& path, std::wstring_view text, TextEncoding encoding) {
  return WriteWholeFile(path, EncodeText(text, encoding, &WideToAnsi));
}

bool WriteFreshTextFile(const std::wstring& path, std::wstring_view text, TextEncoding encoding) {
  ::DeleteFileW(path.c_str());  // what cannot go makes the creation fail
  File f;
  bool existed = false;
  // CREATE_NEW refuses anything still under the name after the delete, so the file is written only
  // when it was made new here.
  if (!f.CreateNew(path, &existed)) return false;
  const std::string bytes = EncodeText(text, encoding, &WideToAnsi);
  return f.Write(bytes.data(), bytes.size());
}

}  // namespace ek::platform
