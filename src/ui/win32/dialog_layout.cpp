/*
 * Lays out a Win32 dialog's children. It measures captions and wrapped text in each control's own
 * font, widens buttons in a row or column to fit their captions, scales child rectangles from one
 * DPI to another, and gives the children a font rebuilt for a new DPI. Row and column fitting both
 * start from ShownButtons, which records each visible button's client rectangle and the larger of
 * its current width and its caption's width. DpiFont frees a font only after every child has moved
 * off it.
 */
#include "ui/win32/dialog_layout.h"

#include <algorithm>
#include <vector>

namespace dravenix::ui {
namespace {

// A child's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND dialog, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  // The RECT is passed as its two corner POINTs, so both corners go from screen coordinates to the
  // dialog's client coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Shown, or to be shown with the dialog: during WM_INITDIALOG nothing is visible yet.
bool Shown(HWND child) { return (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0; }

void Move(HWND child, int left, int top, int width, int height) {
  SetWindowPos(child, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

struct Button {
  HWND window;
  RECT rect;
  int width;
};

std::vector<Button> ShownButtons(HWND dialog, std::initializer_list<int> ids, int dpi) {
  std::vector<Button> buttons;
  for (int id : ids) {
    HWND button = GetDlgItem(dialog, id);
    if (button == nullptr || !Shown(button)) continue;
    const RECT r = ChildRect(dialog, button);
    // Taking the larger width means a button is only ever widened here, never narrowed.
    buttons.push_back({button, r, std::max(static_cast<int>(r.right - r.left), CaptionWidth(button, dpi))});
  }
  return buttons;
}

// The smallest space between neighbours in the template's order, hidden ones included.
int GapOf(HWND dialog, std::initializer_list<int> ids, int fallback) {
  int gap = 0;
  HWND previous = nullptr;
  for (int id : ids) {
    HWND button = GetDlgItem(dialog, id);
    if (button == nullptr) continue;
    if (previous != nullptr) {
      // Hidden buttons still count here, so the gap follows the template's spacing. Touching or
      // overlapping pairs are skipped; for example, spaces of 6 and 4 give a gap of 4, and no
      // positive space gives the fallback.
      const int space = ChildRect(dialog, button).left - ChildRect(dialog, previous).right;
      if (space > 0 && (gap == 0 || space < gap)) gap = space;
    }
    previous = button;
  }
  return gap > 0 ? gap : fallback;
}

}  // namespace

DpiFont::~DpiFont() {
  if (font_ != nullptr) DeleteObject(font_);
}

void DpiFont::Apply(HWND dialog, int points, int dpi) {
  // The dialog keeps answering WM_GETFONT with the font the template made.
  auto templateFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  LOGFONTW face{};
  if (templateFont == nullptr || GetObjectW(templateFont, sizeof face, &face) == 0) return;
  // A negative height asks for the character height: 9 points at 144 DPI gives -18.
  face.lfHeight = -MulDiv(points, dpi, 72);
  // A width of zero lets the font mapper keep the face's own aspect.
  face.lfWidth = 0;
  HFONT made = CreateFontIndirectW(&face);
  if (made == nullptr) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  // The old font is deleted only after every child has been given the new one.
  if (font_ != nullptr) DeleteObject(font_);
  font_ = made;
}

void DpiFont::Release(HWND dialog) {
  if (font_ == nullptr) return;
  // The template font goes back without a redraw, since the window is on its way out.
  const WPARAM templateFont = static_cast<WPARAM>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, templateFont, FALSE);
  DeleteObject(font_);
  font_ = nullptr;
}

void ScaleChildren(HWND dialog, int from, int to) {
  // This guard keeps a zero or negative divisor out of MulDiv and skips the work when the DPI has
  // not changed.
  if (from <= 0 || to <= 0 || from == to) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const RECT r = ChildRect(dialog, child);
    // Each edge is scaled, not the width, so neighbouring controls stay flush. Going from 96 to
    // 144, left 10 and right 85 become 15 and 128, giving a width of 113.
    const int left = MulDiv(r.left, to, from), top = MulDiv(r.top, to, from);
    Move(child, left, top, MulDiv(r.right, to, from) - left, MulDiv(r.bottom, to, from) - top);
  }
}

int CaptionWidth(HWND button, int dpi) {
  wchar_t text[256];
  const int length = GetWindowTextW(button, text, 256);
  // An empty caption gives 0, so ShownButtons keeps the button's current width.
  if (length <= 0) return 0;
  HDC dc = GetDC(button);
  if (dc == nullptr) return 0;
  auto font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
  RECT r{0, 0, 0, 0};
  // Without DT_NOPREFIX an access key's '&' takes no room, as on the button.
  DrawTextW(dc, text, length, &r, DT_CALCRECT | DT_SINGLELINE);
  if (previous != nullptr) SelectObject(dc, previous);
  ReleaseDC(button, dc);
  // The frame, the focus rectangle and a little air on either side.
  return static_cast<int>(r.right - r.left) + MulDiv(16, dpi, 96);
}

int TextHeight(HWND label) {
  wchar_t text[512];
  const int length = GetWindowTextW(label, text, 512);
  RECT area;
  // The rectangle starts at the control's width; DT_CALCRECT with DT_WORDBREAK keeps that width
  // and sets the bottom to fit the text.
  if (length <= 0 || !GetClientRect(label, &area)) return 0;
  HDC dc = GetDC(label);
  if (dc == nullptr) return 0;
  auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
  DrawTextW(dc, text, length, &area, DT_CALCRECT | DT_WORDBREAK);
  if (previous != nullptr) SelectObject(dc, previous);
  ReleaseDC(label, dc);
  return static_cast<int>(area.bottom - area.top);
}

void FitButtonRow(HWND dialog, std::initializer_list<int> left, std::initializer_list<int> right, int dpi) {
  std::vector<Button> lefts = ShownButtons(dialog, left, dpi);
  std::vector<Button> rights = ShownButtons(dialog, right, dpi);
  if (lefts.empty() && rights.empty()) return;
  RECT client;
  GetClientRect(dialog, &client);
  const int fallback = MulDiv(8, dpi, 96);
  const int leftGap = GapOf(dialog, left, fallback);
  const int rightGap = GapOf(dialog, right, fallback);
  // The row starts at the first shown left button, or at the first shown right one when the left
  // group is empty.
  const int start = !lefts.empty() ? lefts.front().rect.left : rights.front().rect.left;
  // A row without right-hand buttons may reach the margin its left edge mirrors.
  const int end = !rights.empty() ? static_cast<int>(rights.back().rect.right) : static_cast<int>(client.right) - start;

  int needed = 0;
  for (const Button& b : lefts) needed += b.width;
  for (const Button& b : rights) needed += b.width;
  const int count = static_cast<int>(lefts.size() + rights.size());
  // Each group adds its own gap between its buttons, plus one larger gap between the two groups.
  // Two left and two right buttons with gaps of 6 and 8 take 6 + 8 + 8 = 22.
  const int gaps = std::max(0, static_cast<int>(lefts.size()) - 1) * leftGap +
                   std::max(0, static_cast<int>(rights.size()) - 1) * rightGap +
                   (!lefts.empty() && !rights.empty() ? std::max(leftGap, rightGap) : 0);
  const int room = std::max(0, end - start) - gaps;
  if (needed > room) {
    // On overflow, every button gets an equal share and may end up narrower than before. A room of
    // 300 shared by 4 buttons gives 75 each.
    for (Button& b : lefts) b.width = std::max(1, room / count);
    for (Button& b : rights) b.width = std::max(1, room / count);
  }
  int x = start;
  for (const Button& b : lefts) {
    Move(b.window, x, b.rect.top, b.width, b.rect.bottom - b.rect.top);
    x += b.width + leftGap;
  }
  // The right group is placed from its end leftwards, so the last button keeps its right edge.
  x = end;
  for (auto b = rights.rbegin(); b != rights.rend(); ++b) {
    x -= b->width;
    Move(b->window, x, b->rect.top, b->width, b->rect.bottom - b->rect.top);
    x -= rightGap;
  }
}

void FitButtonColumn(HWND dialog, std::initializer_list<int> ids, int leftLimit, int dpi) {
  for (const Button& b : ShownButtons(dialog, ids, dpi)) {
    // The left edge may not pass leftLimit: with a right edge of 300, a limit of 180 and a caption
    // needing 150, the width becomes 120. A result no wider than now is skipped.
    const int width = std::min(b.width, static_cast<int>(b.rect.right) - leftLimit);
    if (width <= b.rect.right - b.rect.left) continue;
    Move(b.window, b.rect.right - width, b.rect.top, width, b.rect.bottom - b.rect.top);
  }
}

}  // namespace dravenix::ui
