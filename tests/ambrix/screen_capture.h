// Pixels as the screen shows them: a window's rectangle read back from the
// screen once its picture stands still, and counts of the pixels in a box
// that have, or lack, a colour.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ts {

// A 32-bit bitmap's description, rows from the top.
BITMAPINFO TopDown32(int width, int height);

class Capture {
public:
  Capture() = default;
  // The screen's pixels under the window's rectangle, taken once the window
  // has painted and the picture stands still.
  explicit Capture(HWND window);
  int width() const { return rect_.right - rect_.left; }
  int height() const { return rect_.bottom - rect_.top; }
  COLORREF at(int x, int y) const {
    const uint32_t v = pixels_[static_cast<size_t>(y) * width() + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  bool operator==(const Capture& o) const { return pixels_ == o.pixels_; }
  // Saves a 24-bit BMP of the name given (for the README's picture) in the
  // test program's folder, under build/.
  void Save(const std::wstring& name) const;

private:
  void Grab();
  RECT rect_{};
  std::vector<uint32_t> pixels_;
};

// "#RRGGBB".
std::string Hex(COLORREF c);

// Counts the pixels of the area (half-open) outside every listed box that do
// not have the colour; `first`, when given, names the first of them.
int StrayPixels(const Capture& shot, RECT area, COLORREF colour, const std::vector<RECT>& boxes,
                std::string* first = nullptr);

// Pixels inside the box that differ from its background: what was drawn there.
int Ink(const Capture& shot, RECT box, COLORREF background);

// Pixels inside the box whose colour `is` accepts.
int Matching(const Capture& shot, RECT box, const std::function<bool(COLORREF)>& is);

}  // namespace ts
