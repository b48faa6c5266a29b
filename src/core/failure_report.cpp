/*
 * Logs a failed action with an optional cause and tells the user through error boxes that stay
 * hidden in a silent run. ReportFailure does both and sets HadErrors, which FinalCleanup checks
 * before saving the log.
 */
#include "core/failure_report.h"

#include "base/result.h"
#include "core/host.h"
#include "core/setup_log.h"
#include "core/setup_state.h"
#include "platform/system.h"

namespace ek {
std::wstring FailureCause() { return platform::LastErrorText(); }

void LogFailure(std::wstring_view line, std::wstring_view cause) {
  WriteLog(line);
  if (!cause.empty()) WriteLog(L"Cause=" + std::wstring(cause));
}

void ReportFailure(std::wstring_view line, std::wstring_view cause, const std::wstring& boxText) {
  LogFailure(line, cause);
  ShowActionError(boxText);
  State().HadErrors = true;
}

void ShowActionError(const std::wstring& text) {
  if (!State().Silent) Ignore(MessageOnMain(text, platform::MsgIcon::Error, platform::MsgButtons::Ok, 1, L"Setup"));
}

bool AskContinueAfterError(const std::wstring& text) {
  if (State().Silent) return true;
  // A silent run always continues, and any answer other than No also continues.
  return MessageOnMain(text, platform::MsgIcon::Error, platform::MsgButtons::YesNo, 1, L"Setup") != platform::MsgResult::No;
}

}  // namespace ek
