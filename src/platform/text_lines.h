// Texts in lines, measured and drawn alike. DrawText's own output may place
// the glyphs a few pixels off the advances it measured them with (Wine
// does, growing or shrinking a line by up to 3%), so a label sized to fit
// its text could still cut its last letter. Here the lines are laid out as
// DrawText lays them out (line ends, breaks at spaces, alignment, the "&"
// accelerator prefix) and each line is drawn at the measured advances.
#pragma once

#include <string>

#include "platform/window.h"

namespace ek::platform {

// DrawText's flags that apply: DT_WORDBREAK, DT_CENTER, DT_RIGHT,
// DT_NOPREFIX, DT_EXPANDTABS. Sizes are in the DC's pixels.

// The width and height the text takes in the DC's font; wrapped at `wrapWidth`
// with DT_WORDBREAK.
[[nodiscard]] Rect MeasureTextLines(void* dc, const std::wstring& text, int wrapWidth, unsigned flags);

// Draws the text into `box` in the DC's font and text colour, from its top.
void DrawTextLines(void* dc, const std::wstring& text, const Rect& box, unsigned flags);

}  // namespace ek::platform
