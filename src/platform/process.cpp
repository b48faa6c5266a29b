/*
 * Starts programs and finds or ends running ones. ShellStart goes through ShellExecuteExW, which
 * is looked up in shell32 on first use, and it prepares COM for the shell first. When asked to
 * wait, it either blocks until the program ends or, given a poll callback, wakes at least every
 * 100 ms so the caller can animate or give up. RunAndWait uses CreateProcessW instead and always
 * blocks until the child exits. FindProcessByExeName and TerminateProcessById work from a process
 * snapshot and a process id.
 */
#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include "base/result.h"
#include "base/text.h"
#include "platform/handles.h"
#include "platform/system_library.h"

namespace ek::platform {

bool ShellStart(const ShellStartRequest& r, const std::function<bool()>& poll, uint32_t* exitCode) {
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  // A process handle is requested only when waiting, since only then is it taken over and closed
  // by `process` further down.
  sei.fMask = r.wait ? (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI)
                     : (SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI);
  sei.hwnd = static_cast<HWND>(r.owner);
  // The "runas" verb asks the shell to start the file elevated. A null verb means the default
  // action.
  sei.lpVerb = r.elevate ? L"runas" : nullptr;
  sei.lpFile = r.file.c_str();
  sei.lpParameters = r.parameters.empty() ? nullptr : r.parameters.c_str();
  sei.lpDirectory = nullptr;
  sei.nShow = r.show;
  // Static, so the export is looked up once per process. A failed lookup makes every call return
  // false.
  static const auto shellExecuteEx = SystemFunction<decltype(&::ShellExecuteExW)>(L"shell32.dll", "ShellExecuteExW");
  // The shell runs its extensions through COM.
  Ignore(EnsureCom());
  if (!shellExecuteEx || !shellExecuteEx(&sei)) return false;
  if (!r.wait) return true;
  UniqueHandle process(sei.hProcess);
  DWORD code = 0;
  if (!process) {
    // The shell handed the target to a running program: nothing to wait for.
    if (exitCode) *exitCode = 0;
    return true;
  }
  HANDLE waited = process.get();
  while (true) {
    // Asleep until the program ends or a message comes: a waiting setup
    // leaves the processor to the program it waits for. With a poll, at
    // least every tenth of a second, for the caller's animation.
    const DWORD woke = poll ? ::MsgWaitForMultipleObjects(1, &waited, FALSE, 100, QS_ALLINPUT)
                            : ::WaitForSingleObject(waited, INFINITE);
    if (woke == WAIT_FAILED) ::Sleep(50);  // never a busy loop
    // If the exit code cannot be read, the code becomes 0 and the loop ends as if the program had
    // finished.
    if (!::GetExitCodeProcess(waited, &code)) code = 0;
    if (code != STILL_ACTIVE) break;
    // A poll that returns false stops the wait but leaves the program running. The caller then
    // gets kStillActive instead of an exit code.
    if (poll && !poll()) {
      code = kStillActive;
      break;
    }
  }
  if (exitCode) *exitCode = code;
  return true;
}

void ShellOpen(WindowHandle owner, const std::wstring& verb, const std::wstring& file, const std::wstring& parameters,
               int show) {
  static const auto shellExecute = SystemFunction<decltype(&::ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
  if (shellExecute)
    shellExecute(static_cast<HWND>(owner), verb.empty() ? nullptr : verb.c_str(), file.c_str(),
                 parameters.empty() ? nullptr : parameters.c_str(), nullptr, show);
}

std::optional<uint32_t> FindProcessByExeName(const std::wstring& fileName) {
  // Only the file-name part is compared, with case folded, so "C:\\Tools\\App.EXE" matches a
  // process "app.exe". With several such processes, the first one in the snapshot wins.
  const std::wstring wanted = FoldCase(FileNamePart(fileName));
  if (wanted.empty()) return std::nullopt;
  UniqueFile snap(::CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0));
  if (!snap) return std::nullopt;
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  if (!::Process32FirstW(snap.get(), &pe)) return std::nullopt;
  do {
    if (FoldCase(FileNamePart(pe.szExeFile)) == wanted) return pe.th32ProcessID;
  } while (::Process32NextW(snap.get(), &pe));
  return std::nullopt;
}

bool TerminateProcessById(uint32_t pid) {
  // Returns false when the process cannot be opened for termination; the process then ends with
  // exit code 0.
  UniqueHandle h(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (!h) return false;
  return ::TerminateProcess(h.get(), 0) != 0;
}

std::optional<uint32_t> RunAndWait(const std::wstring& commandLine, bool hidden) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION pi{};
  // Copied because CreateProcessW may write into the command-line buffer it is given.
  std::wstring cmd = commandLine;
  if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, hidden ? CREATE_NO_WINDOW : 0, nullptr, nullptr,
                        &si, &pi))
    return std::nullopt;
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  return code;
}

}  // namespace ek::platform
