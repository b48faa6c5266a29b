// What a program built for the tests lets the tests change through its
// environment: paths that Wine cannot show for real. The shipped programs
// are built without them: every answer is "not set", and the variables'
// names are not even in the file. The tests' build of the engine adds
// test_seams.cpp compiled with EK_TEST_SEAMS, whose definitions then take
// the place of those in the library.
#pragma once

#include <string>

namespace ek::platform::seams {

// EK_TEST_AS_STANDARD_USER=1: this process has no administrator rights. The
// variable is removed at the first question, so that a program started
// elevated sees the rights it was given, as on a real system.
[[nodiscard]] bool AsStandardUser();
// EK_TEST_RESTART_RECORD: a file to which a restart request is appended
// ("EWX_REBOOT" and a line break) instead of restarting Windows.
[[nodiscard]] std::wstring RestartRecord();

}  // namespace ek::platform::seams
