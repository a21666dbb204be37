#include "screen_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "test_support.h"
#include "win32_raii.h"

namespace ts {

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  return bi;
}

Capture::Capture(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  GetWindowRect(window, &rect_);
  std::vector<uint32_t> last;
  for (int i = 0; i < 100; ++i) {
    Grab();
    if (!last.empty() && last == pixels_) return;
    last = pixels_;
    Sleep(30);
  }
}

void Capture::Grab() {
  // The screen is read back from the X server, and Wine copies what this
  // process drew into its windows to the X server only when one of its
  // threads looks for messages and finds none: on a loaded machine the
  // dialog's thread can be kept from that long enough for two pictures in
  // a row to show the same old pixels. A look from this thread, which has
  // no messages, copies those of every window of the process.
  MSG pending;
  PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
  const int w = width(), h = height();
  BITMAPINFO bi = TopDown32(w, h);
  void* bits = nullptr;
  raii::unique_window_dc screen(nullptr);
  raii::unique_memdc mem(CreateCompatibleDC(screen.get()));
  raii::unique_hbitmap dib(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_TRUE(mem && dib && bits);
  {
    raii::select_object sel(mem.get(), dib.get());
    BitBlt(mem.get(), 0, 0, w, h, screen.get(), rect_.left, rect_.top, SRCCOPY);
    GdiFlush();
  }
  const auto* p = static_cast<const uint32_t*>(bits);
  pixels_.assign(p, p + static_cast<size_t>(w) * h);
  for (auto& v : pixels_) v &= 0xFFFFFF;
}

// The test program's own folder, under build/: pictures never land in the
// folder a test was started from.
static std::wstring PictureFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return L".";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/"));
}

void Capture::Save(const std::wstring& name) const {
  const int w = width(), h = height();
  const int stride = (w * 3 + 3) & ~3;
  std::string bytes(54 + static_cast<size_t>(stride) * h, '\0');
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  bytes[26] = 1;
  bytes[28] = 24;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = at(x, y);
      char* px = &bytes[54 + static_cast<size_t>(h - 1 - y) * stride + x * 3];
      px[0] = static_cast<char>(GetBValue(c));
      px[1] = static_cast<char>(GetGValue(c));
      px[2] = static_cast<char>(GetRValue(c));
    }
  }
  WriteFileBytes(PictureFolder() + L"\\" + name, bytes);
}

std::string Hex(COLORREF c) {
  char b[16];
  snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return b;
}

int StrayPixels(const Capture& shot, RECT area, COLORREF colour, const std::vector<RECT>& boxes, std::string* first) {
  int stray = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const POINT p{x, y};
      if (std::any_of(boxes.begin(), boxes.end(), [&](const RECT& b) { return PtInRect(&b, p); })) continue;
      if (shot.at(x, y) != colour) {
        if (stray++ == 0 && first) {
          *first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + Hex(shot.at(x, y));
        }
      }
    }
  }
  return stray;
}

int Ink(const Capture& shot, RECT box, COLORREF background) {
  int ink = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) ink += shot.at(x, y) != background;
  return ink;
}

int Matching(const Capture& shot, RECT box, const std::function<bool(COLORREF)>& is) {
  int n = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) n += is(shot.at(x, y));
  return n;
}

}  // namespace ts
