/*
 * Answers the test seams from this process's environment in the tests' build, and with fixed "not
 * set" answers in any other build.
 */
#include "platform/test_seams.h"

#if defined(EK_TEST_SEAMS)
#include <windows.h>

#include "platform/system.h"
#endif

namespace ek::platform::seams {

#if defined(EK_TEST_SEAMS)

bool AsStandardUser() {
  // Read once: the static keeps the first answer even after the variable below is removed.
  static const bool standardUser = [] {
    const bool set = EnvironmentValue(L"EK_TEST_AS_STANDARD_USER") == L"1";
    ::SetEnvironmentVariableW(L"EK_TEST_AS_STANDARD_USER", nullptr);
    return set;
  }();
  return standardUser;
}

std::wstring RestartRecord() { return EnvironmentValue(L"EK_TEST_RESTART_RECORD"); }

#else

bool AsStandardUser() { return false; }
std::wstring RestartRecord() { return {}; }

#endif

}  // namespace ek::platform::seams
