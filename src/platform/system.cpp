/*
 * Answers questions about the system and the running process. These cover the real OS version and
 * a readable description of it, group membership, bitness, languages, local dates, environment
 * variables, the command line and a memory report. It also sets the DLL search order, loads system
 * exports, initialises COM per thread, asks for a restart and turns error codes into text. COM
 * state is shared between UseComForWindows and EnsureCom: the global flag chooses a
 * single-threaded apartment over a multithreaded one, and a thread-local value remembers each
 * thread's outcome. So the flag must be set before a thread first calls EnsureCom to affect that
 * thread. IsUserAdmin and RequestRestart consult test seams before touching the system.
 */
#include "platform/system.h"

#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "base/result.h"
#include "platform/handles.h"
#include "platform/test_seams.h"
#include "platform/registry.h"
#include "platform/system_library.h"

namespace ek::platform {

OsVersion GetOsVersion() {
  OsVersion v;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  // RtlGetVersion reports the real version whatever the manifest says.
  auto fn = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  // RtlGetVersion returns 0 on success. Otherwise the numeric fields keep the defaults of
  // OsVersion.
  if (fn && fn(&info) == 0) {
    v.major = info.dwMajorVersion;
    v.minor = info.dwMinorVersion;
    v.build = info.dwBuildNumber;
    v.servicePackMajor = info.wServicePackMajor;
    v.isServer = info.wProductType != VER_NT_WORKSTATION;
  }
  RegKey key;
  // The 64-bit view is asked for whatever the bitness of this process. When DisplayVersion is
  // absent, `displayVersion` stays empty and OsDescription uses an older format.
  if (key.Open(RegRoot::LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", RegView::View64, false)) {
    if (auto dv = key.ReadString(L"DisplayVersion")) v.displayVersion = *dv;
    if (auto ubr = key.ReadDword(L"UBR")) v.updateRevision = *ubr;
  }
  return v;
}

// The name comes from major.minor and the server flag. Version 10.0 is split further by build: a
// workstation at build 22631 gives "Windows 11", and a server at 17763 gives "Windows Server
// 2019". Any unknown version gives plain "Windows".
std::wstring WindowsProductName(const OsVersion& v) {
  const bool s = v.isServer;
  if (v.major == 5 && v.minor == 0) return L"Windows 2000";
  if (v.major == 5 && v.minor == 1) return L"Windows XP";
  if (v.major == 5 && v.minor == 2) {
    if (!s) return L"Windows XP";
    // SM_SERVERR2 is nonzero only on the R2 release, so it separates the two server names that
    // share 5.2.
    return ::GetSystemMetrics(SM_SERVERR2) ? L"Windows Server 2003 R2" : L"Windows Server 2003";
  }
  if (v.major == 6 && v.minor == 0) return s ? L"Windows Server 2008" : L"Windows Vista";
  if (v.major == 6 && v.minor == 1) return s ? L"Windows Server 2008 R2" : L"Windows 7";
  if (v.major == 6 && v.minor == 2) return s ? L"Windows Server 2012" : L"Windows 8";
  if (v.major == 6 && v.minor == 3) return s ? L"Windows Server 2012 R2" : L"Windows 8.1";
  if (v.major == 10 && v.minor == 0) {
    if (!s) return v.build < 22000 ? L"Windows 10" : L"Windows 11";
    if (v.build < 17763) return L"Windows Server 2016";
    if (v.build < 20348) return L"Windows Server 2019";
    return L"Windows Server 2022";
  }
  return L"Windows";
}

// One of three formats is chosen. With a display version, the text gives it with build and update
// revision, so build 22631 with revision 100 shows as "OS Build 22631.100". Without one but with a
// service pack, the pack number leads. Otherwise only version and build appear.
std::wstring OsDescription(const OsVersion& v, bool is64BitOs) {
  const std::wstring name = WindowsProductName(v);
  const wchar_t* edition = is64BitOs ? L"64-bit Edition" : L"32-bit Edition";
  wchar_t buf[512];
  if (!v.displayVersion.empty()) {
    std::swprintf(buf, 512, L"%ls (Version %ls, OS Build %u.%u, %ls)", name.c_str(), v.displayVersion.c_str(),
                  v.build, v.updateRevision, edition);
  } else if (v.servicePackMajor > 0) {
    std::swprintf(buf, 512, L"%ls Service Pack %u (Version %u.%u, Build %u, %ls)", name.c_str(), v.servicePackMajor,
                  v.major, v.minor, v.build, edition);
  } else {
    std::swprintf(buf, 512, L"%ls (Version %u.%u, Build %u, %ls)", name.c_str(), v.major, v.minor, v.build, edition);
  }
  return buf;
}

namespace {

// Builds the SID of a builtin group from `rid` and checks it against the caller's token.
// CheckTokenMembership with a null token uses the thread's impersonation token, or else the
// process token.
bool MemberOfBuiltinGroup(DWORD rid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &sid)) return false;
  BOOL member = FALSE;
  bool result = false;
  if (::CheckTokenMembership(nullptr, sid, &member)) {
    result = member != FALSE;
  } else {
    // Older systems: look the group up in the token ourselves.
    UniqueHandle token;
    HANDLE raw = nullptr;
    // The thread token is tried first because an impersonating thread acts as that user. The
    // process token is used only when the thread has none (ERROR_NO_TOKEN).
    bool opened = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &raw) != 0;
    if (!opened && ::GetLastError() == ERROR_NO_TOKEN) opened = ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw) != 0;
    if (opened) {
      token.reset(raw);
      DWORD len = 0;
      ::GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &len);
      std::vector<unsigned char> buf(len);
      if (len && ::GetTokenInformation(token.get(), TokenGroups, buf.data(), len, &len)) {
        auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
        for (DWORD i = 0; i < groups->GroupCount; ++i) {
          const DWORD attrs = groups->Groups[i].Attributes;
          // A group counts only when enabled and not deny-only. For example, an administrators
          // entry marked SE_GROUP_USE_FOR_DENY_ONLY in a filtered token does not make the user an
          // administrator.
          if (::EqualSid(groups->Groups[i].Sid, sid) && (attrs & (SE_GROUP_ENABLED | SE_GROUP_USE_FOR_DENY_ONLY)) == SE_GROUP_ENABLED) {
            result = true;
            break;
          }
        }
      }
    }
  }
  ::FreeSid(sid);
  return result;
}

}  // namespace

bool IsUserAdmin() {
  // The test seam is checked first, so a run can act as a standard user on an administrator's
  // account.
  if (seams::AsStandardUser()) return false;
  // Membership in Power Users counts as administrative here too.
  return MemberOfBuiltinGroup(DOMAIN_ALIAS_RID_ADMINS) || MemberOfBuiltinGroup(DOMAIN_ALIAS_RID_POWER_USERS);
}

bool Is64BitOs() {
#if defined(_WIN64)
  return true;
#else
  BOOL wow = FALSE;
  // On a 32-bit build, true means a WOW64 process on 64-bit Windows. A failing call gives false.
  return ::IsWow64Process(::GetCurrentProcess(), &wow) && wow;
#endif
}

uint16_t UserDefaultUiLanguage() { return ::GetUserDefaultUILanguage(); }
uint16_t SystemDefaultLangId() { return ::GetSystemDefaultLangID(); }
uint16_t SystemDefaultUiLanguage() { return ::GetSystemDefaultUILanguage(); }
uint16_t UserDefaultLangId() { return ::GetUserDefaultLangID(); }

LocalDate Today() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  return LocalDate{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

std::wstring ShortDateText() {
  wchar_t buf[128];
  // A null date formats the current local date in the user's short format. An empty string is
  // returned on failure.
  int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, 128, nullptr);
  return n > 0 ? std::wstring(buf) : std::wstring();
}

std::wstring DateTimeText() {
  wchar_t date[128], time[128];
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  int d = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128, nullptr);
  int t = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, time, 128);
  // Either part may be missing. If only the time can be formatted, the result starts with a space.
  std::wstring out = d > 0 ? date : L"";
  if (t > 0) {
    out += L" ";
    out += time;
  }
  return out;
}

std::wstring DecimalSeparator() {
  wchar_t buf[8];
  int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8);
  // `n` counts the terminating null, so more than 1 means at least one character came back.
  // Otherwise "." is used.
  return n > 1 ? std::wstring(buf) : std::wstring(L".");
}

std::wstring NewGuidText() {
  GUID g;
  // The GUID is formatted with braces and uppercase hexadecimal digits. An empty string is
  // returned if no GUID could be made.
  if (FAILED(::CoCreateGuid(&g))) return std::wstring();
  wchar_t buf[64];
  std::swprintf(buf, 64, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buf;
}

std::wstring EnvironmentValue(const std::wstring& name) {
  if (name.empty()) return std::wstring();
  // `need` includes the terminating null. An unset variable returns 0 here, and an empty one fails
  // the second call, so both give an empty string.
  DWORD need = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (need == 0) return std::wstring();
  std::wstring buf(need, L'\0');
  DWORD n = ::GetEnvironmentVariableW(name.c_str(), buf.data(), need);
  // If the value grew between the two calls, `n` is at least `need`, and an empty string is
  // returned rather than a cut-off value.
  if (n == 0 || n >= need) return std::wstring();
  buf.resize(n);
  return buf;
}

bool SetEnvironmentValue(const std::wstring& name, const std::wstring& value) {
  // Changes only this process's environment, which child processes started later inherit.
  return ::SetEnvironmentVariableW(name.c_str(), value.c_str()) != 0;
}

std::wstring CommandLineFull() {
  const wchar_t* c = ::GetCommandLineW();
  return c ? std::wstring(c) : std::wstring();
}

std::vector<std::wstring> CommandLineArgs() {
  std::vector<std::wstring> out;
  int argc = 0;
  static const auto toArgv = SystemFunction<decltype(&::CommandLineToArgvW)>(L"shell32.dll", "CommandLineToArgvW");
  LPWSTR* argv = toArgv ? toArgv(::GetCommandLineW(), &argc) : nullptr;
  if (!argv) return out;
  // Index 0 is the program's own path and is skipped. The argv array comes from LocalAlloc and is
  // freed after copying.
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  ::LocalFree(argv);
  return out;
}

void RestrictDllSearch() {
  // Looked up rather than imported: where it is missing (an unpatched old
  // system) the program still starts, with the current folder at least out.
  using SetDefaultFn = BOOL(WINAPI*)(DWORD);
  const auto setDefault = reinterpret_cast<SetDefaultFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  // If SetDefaultDllDirectories is missing or fails, SetDllDirectoryW with an empty string still
  // removes the current folder from the search order.
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) ::SetDllDirectoryW(L"");
}

void* SystemProcedure(const wchar_t* dll, const char* name) {
  // Never freed: the functions are used until the process ends.
  HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? reinterpret_cast<void*>(::GetProcAddress(module, name)) : nullptr;
}

namespace {
bool g_comForWindows = false;
thread_local int t_com = 0;  // 0: not initialised here yet, 1: initialised, -1: failed
}  // namespace

void UseComForWindows() {
  g_comForWindows = true;
  Ignore(EnsureCom());
}

bool EnsureCom() {
  // Both success and failure are remembered per thread, so a thread that failed once is not
  // retried.
  if (t_com != 0) return t_com > 0;
  const HRESULT hr = ::CoInitializeEx(nullptr, g_comForWindows ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
  // An apartment of the other kind, made by someone else, serves as well,
  // for as long as its maker keeps it: asked again next time.
  if (hr == RPC_E_CHANGED_MODE) return true;
  // S_FALSE, meaning COM was already initialised on this thread, counts as success as well.
  t_com = SUCCEEDED(hr) ? 1 : -1;
  return t_com > 0;
}

bool RequestRestart() {
  // A non-empty test record makes the restart request append one line to that file instead of
  // restarting. True only when the whole line was written.
  const std::wstring record = seams::RestartRecord();
  if (!record.empty()) {
    UniqueFile f(::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    static const char kLine[] = "EWX_REBOOT\r\n";
    DWORD written = 0;
    return f && ::WriteFile(f.get(), kLine, sizeof kLine - 1, &written, nullptr) && written == sizeof kLine - 1;
  }
  // ExitWindowsEx needs the shutdown privilege enabled first, which EnableShutdownPrivilege does.
  return ::ExitWindowsEx(EWX_REBOOT, 0) != 0;
}

bool EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  UniqueHandle token(raw);
  TOKEN_PRIVILEGES tp{};
  if (!::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &tp.Privileges[0].Luid)) return false;
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // Success with ERROR_NOT_ALL_ASSIGNED means the token does not hold it.
  return ::AdjustTokenPrivileges(token.get(), FALSE, &tp, 0, nullptr, nullptr) && ::GetLastError() == ERROR_SUCCESS;
}

void SleepMs(uint32_t ms) { ::Sleep(ms); }
void ExitNow(uint32_t code) { ::ExitProcess(code); }
uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

WorkingSet ProcessWorkingSet() {
  PROCESS_MEMORY_COUNTERS m{};
  m.cb = sizeof m;
  // Returns zeros when the counters cannot be read.
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &m, sizeof m)) return {};
  return {m.WorkingSetSize, m.PeakWorkingSetSize};
}

MemoryReport ProcessMemoryReport() {
  MemoryReport r;
  r.workingSet = ProcessWorkingSet();
  MEMORY_BASIC_INFORMATION mbi{};
  // Walks the address space region by region from address zero until VirtualQuery fails past the
  // top. Only committed regions are counted, split by image, mapped and other kinds.
  for (const char* at = nullptr; ::VirtualQuery(at, &mbi, sizeof mbi) == sizeof mbi;
       at = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize) {
    if (mbi.State != MEM_COMMIT) continue;
    if (mbi.Type == MEM_IMAGE) r.imageBytes += mbi.RegionSize;
    else if (mbi.Type == MEM_MAPPED) r.mappedBytes += mbi.RegionSize;
    else r.privateBytes += mbi.RegionSize;
  }
  // Eight extra slots leave room for heaps created between the two calls. The vector is then cut
  // to the number actually returned.
  std::vector<HANDLE> heaps(::GetProcessHeaps(0, nullptr) + 8);
  heaps.resize(::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  for (HANDLE heap : heaps) {
    // The heap is locked so other threads cannot change it while it is walked. A heap that cannot
    // be locked is skipped.
    if (!::HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY e{};
    while (::HeapWalk(heap, &e)) {
      // Region entries add their committed size, and busy blocks add the bytes in use.
      if (e.wFlags & PROCESS_HEAP_REGION) r.heapCommittedBytes += e.Region.dwCommittedSize;
      else if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) r.heapBusyBytes += e.cbData;
    }
    ::HeapUnlock(heap);
  }
  // At most 256 modules are listed. `needed` may report more, and the min keeps the count within
  // the vector.
  std::vector<HMODULE> modules(256);
  DWORD needed = 0;
  if (::K32EnumProcessModules(::GetCurrentProcess(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                              &needed)) {
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    for (HMODULE m : modules) {
      wchar_t path[MAX_PATH] = {};
      ::GetModuleFileNameW(m, path, MAX_PATH);
      // The name is the part after the last backslash, or the whole path when there is none.
      const wchar_t* name = std::wcsrchr(path, L'\\');
      MODULEINFO info{};
      ::K32GetModuleInformation(::GetCurrentProcess(), m, &info, sizeof info);
      r.modules.push_back({name ? name + 1 : path, info.SizeOfImage});
    }
  }
  return r;
}

std::wstring ErrorCodeText(uint32_t code) {
  wchar_t* msg = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<LPWSTR>(&msg), 0, nullptr);
  // The Internet functions keep their texts in their own module.
  const HMODULE wininet = ::GetModuleHandleW(L"wininet.dll");
  // The text is looked for in wininet only when the system has none, and only if that module is
  // already loaded; GetModuleHandleW never loads it.
  if (!msg && wininet)
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                     wininet, code, 0, reinterpret_cast<LPWSTR>(&msg), 0, nullptr);
  std::wstring out = msg ? msg : L"";
  if (msg) ::LocalFree(msg);
  while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r')) out.pop_back();
  // Trailing line breaks are removed and the decimal code appended, so code 5 gives its system
  // text followed by " (5)". An unknown code gives just " (5)".
  return out + L" (" + std::to_wstring(code) + L")";
}

// Must be called before any other call can overwrite the thread's last error.
std::wstring LastErrorText() { return ErrorCodeText(::GetLastError()); }

}  // namespace ek::platform
