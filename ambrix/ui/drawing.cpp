/*
 * Drawing goes through plain GDI calls on the caller's DC. MakeFont picks a face by asking GDI
 * which candidates are installed, and DrawLabel and PersistentImage both fill their areas through
 * FillInclusive. PersistentImage must be created before it is drawn on or painted, since Create
 * makes the memory DC that both use.
 */
#include "drawing.h"

#include <cwchar>

namespace ambrix::ui {

namespace {

// Runs only when a face matches, so one call proves it is installed; returning 0 ends the
// enumeration there.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceInstalled(HDC dc, const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // The face field holds 32 units including the terminator, so a name of 32 or more counts as not
  // installed and the copy below cannot overrun.
  if (wcslen(face) >= LF_FACESIZE) return false;
  wcscpy(wanted.lfFaceName, face);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

struct StandIns {
  const wchar_t* face;
  const wchar_t* first;
  const wchar_t* second;
};
// Faces of the same widths and heights, found on systems without the
// originals (Wine prefixes, Linux desktops with the Liberation or Croscore fonts).
constexpr StandIns kStandIns[] = {
    {L"Arial", L"Liberation Sans", L"Arimo"},
    {L"Courier New", L"Liberation Mono", L"Cousine"},
    {L"MS Sans Serif", L"Microsoft Sans Serif", L"Liberation Sans"},
};

}  // namespace

Text FirstInstalledFace(HDC dc, std::initializer_list<const wchar_t*> faces) {
  for (const wchar_t* face : faces) {
    if (FaceInstalled(dc, face)) return face;
  }
  return faces.size() ? Text(*faces.begin()) : Text();
}

raii::unique_hfont MakeFont(HDC dc, const wchar_t* face, double points, bool bold, BYTE quality) {
  Text chosen = face;
  for (const auto& s : kStandIns) {
    if (wcscmp(s.face, face) == 0) chosen = FirstInstalledFace(dc, {s.face, s.first, s.second});
  }
  // A negative height asks for character height without internal leading. At 120 DPI, 8.25 points
  // give 13.75, and adding 0.5 before truncation makes it -14.
  const int height = -static_cast<int>(points * GetDeviceCaps(dc, LOGPIXELSY) / 72.0 + 0.5);
  return raii::unique_hfont(CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality,
                                        DEFAULT_PITCH | FF_DONTCARE, chosen.c_str()));
}

void FillInclusive(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  const RECT r{left, top, right + 1, bottom + 1};
  SetDCBrushColor(dc, colour);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void DrawLabel(HDC dc, const Label& label) {
  if (!label.visible) return;
  RECT r = label.box;
  if (label.back != kTransparent) FillInclusive(dc, r.left, r.top, r.right - 1, r.bottom - 1, label.back);
  if (label.border) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  raii::select_object font(dc, label.font);
  SetTextColor(dc, label.text);
  SetBkMode(dc, TRANSPARENT);
  // Without DT_NOCLIP the text stays inside its box, as a label's would.
  DrawTextW(dc, label.caption.c_str(), static_cast<int>(label.caption.size()), &r, label.format);
}

PersistentImage::~PersistentImage() {
  // GDI will not delete a bitmap that is selected into a DC, so it is swapped out before the
  // members are destroyed.
  if (original_) SelectObject(dc_.get(), original_);
}

bool PersistentImage::Create(HDC like, int width, int height, COLORREF fill) {
  dc_.reset(CreateCompatibleDC(like));
  // Made from the given DC, because a new memory DC holds a monochrome bitmap and would yield
  // another.
  bitmap_.reset(CreateCompatibleBitmap(like, width > 0 ? width : 1, height > 0 ? height : 1));
  if (!dc_ || !bitmap_) return false;
  original_ = SelectObject(dc_.get(), bitmap_.get());
  width_ = width;
  height_ = height;
  FillInclusive(dc_.get(), 0, 0, width - 1, height - 1, fill);
  return true;
}

void PersistentImage::PaintTo(HDC target, int left, int top) const {
  if (dc_) BitBlt(target, left, top, width_, height_, dc_.get(), 0, 0, SRCCOPY);
}

}  // namespace ambrix::ui
