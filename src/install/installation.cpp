/*
 * Builds the path of the information file inside the setup's temporary folder.
 */
#include "install/installation.h"

#include "base/uninstall_entries.h"
#include "core/setup_state.h"

namespace ek {

std::wstring Installation::TempInfoPath() const {
  return State().SetupTempDir + L"\\" + std::wstring(uninstall::kInfoFileName);
}

}  // namespace ek
