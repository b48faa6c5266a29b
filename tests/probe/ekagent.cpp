// ekagent: the UI driver's agent inside the setup's process (see agent.h).
#include <windows.h>

#include "agent.h"

// The font a window says it paints with: WM_GETFONT, read with GetObject
// here, where the handle is valid.
extern "C" __declspec(dllexport) DWORD WINAPI EkAgentFont(void* question) {
  auto* q = static_cast<probe::FontQuestion*>(question);
  DWORD_PTR font = 0;
  if (!::SendMessageTimeoutW(reinterpret_cast<HWND>(static_cast<uintptr_t>(q->window)), WM_GETFONT, 0, 0,
                             SMTO_ABORTIFHUNG, 3000, &font) ||
      !font)
    return 0;
  if (::GetObjectW(reinterpret_cast<HFONT>(font), sizeof q->font, &q->font) != sizeof q->font) return 0;
  q->answered = 1;
  return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, void*) { return TRUE; }
