#include "sysutil.h"

#include "com/module.h"

namespace ambrix {

Text AnsiToText(const char* bytes, std::size_t count) {
  if (count == 0) return Text();
  // Every ANSI code page of Windows (UTF-8 included) maps the bytes below 0x80
  // to the characters of ASCII: such text, the bulk of the settings files, is
  // widened without two calls of the converter for every line.
  std::size_t ascii = 0;
  while (ascii < count && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  if (ascii == count) return Text(bytes, bytes + count);
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), nullptr, 0);
  if (n <= 0) return Text();
  Text out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), &out[0], n);
  return out;
}

std::string TextToAnsi(TextView text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

namespace {
void (*g_pumpObserver)() = nullptr;
}

void SetPumpObserverForTests(void (*observer)()) { g_pumpObserver = observer; }

void PumpPendingMessages() {
  if (g_pumpObserver) g_pumpObserver();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

namespace {
double (*g_clock)() = nullptr;
}

double LocalSecondsOfDay() {
  if (g_clock) return g_clock();
  SYSTEMTIME t;
  GetLocalTime(&t);
  return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

void SetClockForTests(double (*clock)()) { g_clock = clock; }

Text ModuleFolder(HINSTANCE module) {
  const Text path = com::ModulePath(module);
  if (path.empty()) return Text(L"\\");
  const auto slash = path.find_last_of(L'\\');
  Text folder = TrimSpaces(slash == Text::npos ? Text() : path.substr(0, slash));
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

}  // namespace ambrix
