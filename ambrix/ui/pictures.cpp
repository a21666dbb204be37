#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "drawing.h"

namespace ambrix::ui {

namespace {

struct Rgb {
  double r, g, b;
};

// Colour of the icon at a point of its design square (-1..1 on both axes),
// or nothing outside the button.
bool IconColour(double x, double y, Rgb& out) {
  const double d = std::sqrt(x * x + y * y);
  if (d > 1.0) return false;
  // The upward triangle, white, in the middle of the face.
  const double top = -0.52, base = 0.36, half = 0.50;
  if (y >= top && y <= base) {
    const double reach = half * (y - top) / (base - top);
    if (std::fabs(x) <= reach) {
      out = {255, 255, 255};
      return true;
    }
  }
  if (d > 0.84) {
    out = {88, 88, 88};  // the rim
    return true;
  }
  // A face lit from the top left: lighter there, darker towards the bottom right.
  const double light = std::clamp(0.5 - 0.35 * (x + y), 0.0, 1.0);
  const double grey = 118 + 92 * light;
  out = {grey, grey, grey};
  return true;
}

}  // namespace

raii::unique_icon MakeWindowIcon(int size) {
  if (size <= 0) return raii::unique_icon();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  raii::unique_hbitmap colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || !bits) return raii::unique_icon();
  auto* pixels = static_cast<uint32_t*>(bits);

  // The mask marks the fully transparent pixels; rows of a monochrome bitmap
  // are padded to whole 16-bit words.
  const int maskStride = (size + 15) / 16 * 2;
  std::vector<uint8_t> mask(static_cast<std::size_t>(maskStride) * size, 0);

  constexpr int kSamples = 4;  // per axis, for soft edges
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgb sum{0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) / size * 2.0 - 1.0;
          const double y = (py + (sy + 0.5) / kSamples) / size * 2.0 - 1.0;
          Rgb c;
          if (!IconColour(x, y, c)) continue;
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
          ++covered;
        }
      }
      uint32_t value = 0;
      if (covered > 0) {
        const auto channel = [&](double total) { return static_cast<uint32_t>(total / covered + 0.5) & 0xFF; };
        const uint32_t alpha = static_cast<uint32_t>(255.0 * covered / (kSamples * kSamples) + 0.5);
        value = (alpha << 24) | (channel(sum.r) << 16) | (channel(sum.g) << 8) | channel(sum.b);
      } else {
        mask[static_cast<std::size_t>(py) * maskStride + px / 8] |= static_cast<uint8_t>(0x80 >> (px % 8));
      }
      pixels[static_cast<std::size_t>(py) * size + px] = value;
    }
  }
  GdiFlush();
  raii::unique_hbitmap maskBitmap(CreateBitmap(size, size, 1, 1, mask.data()));
  if (!maskBitmap) return raii::unique_icon();
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmMask = maskBitmap.get();
  icon.hbmColor = colour.get();
  // The icon keeps copies of both bitmaps; ours go at the end of this scope.
  return raii::unique_icon(CreateIconIndirect(&icon));
}

namespace {

// Maps the logo's design grid (46 x 48) onto the box it is shown in.
class Grid {
public:
  explicit Grid(const RECT& box)
      : left_(box.left), top_(box.top), sx_((box.right - box.left) / 46.0), sy_((box.bottom - box.top) / 48.0) {}
  POINT At(double x, double y) const {
    return POINT{left_ + static_cast<LONG>(std::lround(x * sx_)), top_ + static_cast<LONG>(std::lround(y * sy_))};
  }

private:
  LONG left_, top_;
  double sx_, sy_;
};

void FillPolygon(HDC dc, const std::vector<POINT>& points, COLORREF fill, COLORREF outline) {
  SetDCBrushColor(dc, fill);
  SetDCPenColor(dc, outline);
  raii::select_object brush(dc, GetStockObject(DC_BRUSH));
  raii::select_object pen(dc, GetStockObject(DC_PEN));
  ::Polygon(dc, points.data(), static_cast<int>(points.size()));
}

// One pane of the flag between two columns and two rows of the design grid,
// its upper and lower edges following the same wave.
void FlagPane(HDC dc, const Grid& g, double x0, double x1, double y0, double y1, COLORREF colour) {
  const auto wave = [](double x) { return 1.6 * std::sin((x - 14.0) / 30.0 * 2.0 * 3.14159265358979); };
  std::vector<POINT> points;
  constexpr int kSteps = 8;
  for (int i = 0; i <= kSteps; ++i) {
    const double x = x0 + (x1 - x0) * i / kSteps;
    points.push_back(g.At(x, y0 + wave(x)));
  }
  for (int i = kSteps; i >= 0; --i) {
    const double x = x0 + (x1 - x0) * i / kSteps;
    points.push_back(g.At(x, y1 + wave(x)));
  }
  FillPolygon(dc, points, colour, colour);
}

}  // namespace

void DrawWinLogo(HDC dc, const RECT& box) {
  FillInclusive(dc, box.left, box.top, box.right - 1, box.bottom - 1, kFormColour);
  const Grid g(box);
  // The flag, behind and to the upper right.
  FlagPane(dc, g, 16, 29, 3, 14, RGB(0xE8, 0x3A, 0x1C));
  FlagPane(dc, g, 31, 44, 3, 14, RGB(0x4C, 0xB0, 0x2C));
  FlagPane(dc, g, 16, 29, 16, 27, RGB(0x1C, 0x74, 0xD8));
  FlagPane(dc, g, 31, 44, 16, 27, RGB(0xFF, 0xC8, 0x1E));
  // The folder in front: its back with the tab, then the open front leaning out.
  const COLORREF outline = RGB(0x7A, 0x5C, 0x00);
  FillPolygon(dc, {g.At(2, 21), g.At(10, 21), g.At(13, 24), g.At(30, 24), g.At(30, 45), g.At(2, 45)},
              RGB(0xE0, 0xB0, 0x10), outline);
  FillPolygon(dc, {g.At(8, 30), g.At(37, 30), g.At(30, 45), g.At(2, 45)}, RGB(0xFF, 0xE0, 0x66), outline);
}

}  // namespace ambrix::ui
