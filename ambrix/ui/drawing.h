// What the dialog and its credits panel draw with: their colours, fonts with
// metric-compatible stand-ins, the windowless labels and the persistent images
// that keep what was drawn on a surface.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "win32_raii.h"
#include "core/text/config_text.h"

namespace ambrix::ui {

inline constexpr COLORREF kFormColour = RGB(0xD4, 0xD0, 0xC8);
inline constexpr COLORREF kShadowColour = RGB(0x81, 0x80, 0x7C);
inline constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
inline constexpr COLORREF kBlack = RGB(0x00, 0x00, 0x00);
inline constexpr COLORREF kRed = RGB(0xFF, 0x00, 0x00);
inline constexpr COLORREF kBlue = RGB(0x00, 0x00, 0xFF);
inline constexpr COLORREF kPanelColour = RGB(0xFF, 0xFF, 0xCC);
inline constexpr COLORREF kTransparent = 0xFFFFFFFF;  // no RGB value has the top byte set

// The first of the faces that is installed, else the first one (the font
// mapper then picks what it can).
Text FirstInstalledFace(HDC dc, std::initializer_list<const wchar_t*> faces);

// A font of the named face at a size in points for the DC's resolution. A
// face that is not installed is replaced by a metric-compatible one (Arial by
// Liberation Sans or Arimo, Courier New by Liberation Mono or Cousine, MS Sans
// Serif by Microsoft Sans Serif or Liberation Sans).
raii::unique_hfont MakeFont(HDC dc, const wchar_t* face, double points, bool bold, BYTE quality = DEFAULT_QUALITY);

// Fills the pixels from (left, top) to (right, bottom), both corners included.
void FillInclusive(HDC dc, int left, int top, int right, int bottom, COLORREF colour);

// A label without a window of its own, drawn by the surface it lies on. A
// single "&" in the caption marks an access key, "&&" shows one "&".
struct Label {
  RECT box{};
  Text caption;
  HFONT font = nullptr;
  COLORREF text = kBlack;
  COLORREF back = kTransparent;
  UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE;
  bool border = false;  // a single line around the box
  bool visible = true;
};
void DrawLabel(HDC dc, const Label& label);

// A bitmap kept in a memory DC for as long as its surface lives: drawn on
// once (or printed on later) and copied to the screen whenever it is painted.
class PersistentImage {
public:
  PersistentImage() = default;
  ~PersistentImage();
  PersistentImage(const PersistentImage&) = delete;
  PersistentImage& operator=(const PersistentImage&) = delete;

  bool Create(HDC like, int width, int height, COLORREF fill);
  HDC dc() const { return dc_.get(); }
  void PaintTo(HDC target, int left, int top) const;

private:
  raii::unique_hbitmap bitmap_;
  raii::unique_memdc dc_;
  HGDIOBJ original_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace ambrix::ui
