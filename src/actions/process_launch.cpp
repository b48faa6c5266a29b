/*
 * Starts programs and documents for the setup and keeps the wait label alive while it waits.
 * RunCommandLine takes a command text: it honours the switches that skip commands, picks the
 * bitness alternative, splits the program from its parameters, and then either starts an existing
 * file through RunProcess or hands the text to the shell's open. RunProcess builds one start
 * request. When it waits, it gives the platform a callback that shows the wait label on the first
 * poll, adds a dot every half second and pumps the host's messages, and it records the exit code
 * in the state's LastExitCode. AnimateWaitLabel cycles the label's trailing dots.
 */
#include "actions/process_launch.h"

#include <chrono>

#include "core/setup_state.h"
#include "config/language.h"
#include "base/text.h"
#include "config/utilities.h"
#include "config/variables.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "core/host.h"

namespace ek {

void AnimateWaitLabel(bool sleepFirst) {
  // The pause comes before the silent check, so a silent run still sleeps.
  if (sleepFirst) platform::SleepMs(500);
  if (State().Silent) return;
  std::wstring caption = host().WaitCaption();
  // "Please wait..." loses its last three characters, and then regains one dot per call until
  // "..." appears again.
  if (caption.find(L"...") != std::wstring::npos && caption.size() >= 3) caption.resize(caption.size() - 3);
  else caption += L".";
  host().SetWaitCaption(caption);
}

bool RunProcess(platform::WindowHandle owner, const std::wstring& file, const std::wstring& parameters, int show,
                bool wait, bool elevate, bool showWaitLabel) {
  auto& s = State();
  platform::ShellStartRequest r{owner, file, parameters, show, wait, elevate};
  bool shown = false;
  // The wait label gains a dot every half second; the platform's wait
  // sleeps between the polls.
  auto lastDot = std::chrono::steady_clock::now();
  auto poll = [&]() {
    const auto now = std::chrono::steady_clock::now();
    // A dot is added only while the label is visible and at least 500 ms after the last one; the
    // clock starts when the request is built, so the first dot comes no sooner than half a second
    // in.
    if (showWaitLabel && host().WaitLabelVisible() && now - lastDot >= std::chrono::milliseconds(500)) {
      lastDot = now;
      AnimateWaitLabel(false);
    }
    // The pump's result is what each poll hands back to the platform's wait.
    return host().Pump();
  };
  uint32_t code = 0;
  bool started;
  if (wait) {
    started = platform::ShellStart(r, [&]() {
      // The flag shows the label at most once, on the first poll, and never in a silent run or
      // while the installation runs.
      if (!shown) {
        shown = true;
        if (showWaitLabel && !s.Silent && !s.InstallRunning) {
          host().ShowWaitLabel(true);
          host().Pump();
        }
      }
      return poll();
    }, &code);
    // The code is written as unsigned text, and a failed start records "-1"; a start without
    // waiting leaves LastExitCode as it was.
    s.LastExitCode = started ? ToTextUnsigned(code) : std::wstring(L"-1");
  } else {
    started = platform::ShellStart(r, nullptr, nullptr);
  }
  if (showWaitLabel && host().WaitLabelVisible()) host().ShowWaitLabel(false);
  return started;
}

std::wstring ChooseBitnessAlternative(std::wstring_view text, bool is64) {
  std::wstring t(text);
  // A text without both brackets is returned unchanged.
  if (t.find(L'[') == std::wstring::npos || t.find(L']') == std::wstring::npos) return t;
  auto pick = [&](std::wstring_view marker) {
    size_t at = FindNoCase(t, marker);
    if (at == npos) return;
    size_t start = at + marker.size();
    size_t end = t.find(L']', start);
    t = t.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  };
  // "X86[a.exe]X64[b.exe]" becomes "a.exe" on a 32-bit system and "b.exe" on a 64-bit one, since
  // each pick keeps the text from after the marker up to the next "]". A text with no marker for
  // the system, such as "X64[b.exe]" on 32-bit, stays whole.
  if (!is64 && ContainsNoCase(t, L"X86[")) pick(L"X86[");
  if (!is64 && ContainsNoCase(t, L"X32[")) pick(L"X32[");
  if (is64 && ContainsNoCase(t, L"X64[")) pick(L"X64[");
  return t;
}

CommandLineSplit SplitCommandLine(std::wstring_view text, bool noSplit) {
  CommandLineSplit out;
  // The first " /" marks the split, else the first space before a quote. For "C:\a b\x.exe"
  // wrapped in quotes and followed by " /S", the program loses its quotes and the parameters are
  // "/S"; without a separator, or with noSplit, the whole text is the program.
  size_t at = text.find(L" /");
  if (at == std::wstring_view::npos) at = text.find(L" \"");
  if (at != std::wstring_view::npos && !noSplit) {
    out.program = ReplaceAll(text.substr(0, at), L"\"", L"");
    out.parameters = std::wstring(text.substr(at + 1));
  } else {
    out.program = std::wstring(text);
  }
  return out;
}

bool RunCommandLine(platform::WindowHandle owner, std::wstring_view commandLine, bool wait, bool askRetry, bool elevate) {
  auto& s = State();
  // These switches skip the command entirely and return false.
  if ((s.Silent && Switch(L"-nocmdifsilent")) || (s.UpdateMode && Switch(L"-nocmdifupdate"))) return false;
  std::wstring text(commandLine);
  if (!Switch(L"-nocmdbitness")) text = ChooseBitnessAlternative(text, s.Is64BitOS);
  const CommandLineSplit split = SplitCommandLine(text, Switch(L"-nocmdprocess"));
  int show = platform::kSwShowNormal;
  // A silent run hides the started window unless -cmdnohideifsilent is given.
  if (s.Silent && !Switch(L"-cmdnohideifsilent")) show = platform::kSwHide;
  // Only an existing file that is not a URL goes through RunProcess, which can wait and elevate.
  // Anything else goes to the shell's open, which here neither waits nor elevates, and counts as
  // started.
  if (split.program.find(L"://") == std::wstring::npos && platform::FileExists(ExtendedPath(split.program)))
    return RunProcess(owner, split.program, split.parameters, show, wait, elevate, true);
  platform::ShellOpen(owner, L"", split.program, L"", show);
  // With askRetry a Retry/Cancel box follows, and only Cancel gives false.
  if (!askRetry) return true;
  return MessageOnMain(FormatAndExpand(LangText(L"Messages", 37, L"Click Retry to continue, or Cancel to exit."), L""),
                       platform::MsgIcon::Warning, platform::MsgButtons::RetryCancel) != platform::MsgResult::Cancel;
}

}  // namespace ek
