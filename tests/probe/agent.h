// What the UI driver and its agent in the setup's process share. Handles of
// GDI objects mean nothing in another process: a control's font is read
// where it lives, by ekagent.dll, which the driver loads into the setup's
// process. The driver writes a question into that process's memory, runs
// the agent's function there on a thread of its own and reads the answer
// back from the same memory.
#pragma once

#include <windows.h>

#include <cstdint>

namespace probe {

inline constexpr char kAgentFontFunction[] = "EkAgentFont";

struct FontQuestion {
  uint64_t window = 0;    // in: the control
  int32_t answered = 0;   // out: 1 when `font` holds its font
  LOGFONTW font{};        // out: the font the window paints with (WM_GETFONT)
};

}  // namespace probe
