// How the library's windows keep their layout whole: buttons as wide as
// their captions, and a new font and size when a per-monitor aware host
// moves a window to a screen of another DPI.
#pragma once

#include "platform/win32/win32_support.h"

#include <initializer_list>

namespace dravenix::ui {

// A window's DPI: the one its template was laid out at (the dialog units
// MapDialogRect knows) and the one it is drawn at now.
struct DialogDpi {
  int base = 96;
  int now = 96;
  // A length MapDialogRect gave at `base`, at `now`.
  int Scale(int pixels) const { return MulDiv(pixels, now, base); }
};

// The dialog's font made again for a DPI other than its template's, given to
// the dialog's children. Owned by the window; Release before the window goes.
class DpiFont {
 public:
  DpiFont() = default;
  DpiFont(const DpiFont&) = delete;
  DpiFont& operator=(const DpiFont&) = delete;
  ~DpiFont();

  // The template's face at `points` for `dpi`, on every child of `dialog`;
  // the font it made before is freed.
  void Apply(HWND dialog, int points, int dpi);
  // The children get the dialog's template font back; the font made here is freed.
  void Release(HWND dialog);

 private:
  HFONT font_ = nullptr;
};

// Moves and sizes every child of `dialog` by `to` / `from`.
void ScaleChildren(HWND dialog, int from, int to);

// The width a push button needs for its caption in its own font: the text as
// drawn (access keys taken out) and margins for the frame and focus at `dpi`.
int CaptionWidth(HWND button, int dpi);

// The height a static control's text takes, wrapped at the control's width,
// in its own font.
int TextHeight(HWND label);

// A row of buttons along the bottom of `dialog`: `left` keep their first
// button's left edge, `right` their last one's right edge; each button is
// widened to its caption (never narrowed) and its neighbours move with it,
// keeping their gaps. Hidden buttons take no room. The two groups share the
// dialog's width between its margins: when they would meet, every button
// gets an equal part of it.
void FitButtonRow(HWND dialog, std::initializer_list<int> left, std::initializer_list<int> right, int dpi);

// A column of buttons that keep their right edge, each widened to its
// caption up to `leftLimit` (client coordinates).
void FitButtonColumn(HWND dialog, std::initializer_list<int> ids, int leftLimit, int dpi);

}  // namespace dravenix::ui
