#include "config.h"

#include "win32_raii.h"
#include "com/module.h"
#include "ansi.h"
#include "clock.h"
#include "message_pump.h"
#include "guarded_paths.h"
#include "policy.h"
#include "seams.h"
#include "text/decimal.h"
#include "text/placement.h"
#include "text/config_reader.h"
#include "text/log_text.h"

namespace ambrix {

bool FileExists(TextView fullPath) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Text(fullPath).c_str(), GetFileExInfoStandard, &data)) return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void ReadConfigFile(InterceptorState& state, TextView name, StartupMode mode) {
  const Text path = state.AppFolder + Text(name);
  raii::unique_file file(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return;  // missing, locked or no access: every field keeps its value
  const bool settingsFile = IsSettingsFileName(name);
  std::size_t lineNumber = 0;
  const auto readerPump = CurrentSeams().readerPump;
  PacedMessagePump pump(readerPump ? readerPump : PumpPendingMessages);
  auto onLine = [&](const std::string& bytes) {
    if (const LineHookForTests lineHook = CurrentSeams().lineHook) lineHook(name, ++lineNumber);
    ApplyConfigLine(bytes, AnsiToText, state.settings, state.translations, settingsFile);
    // The caller's windows stay responsive while a file is read; processing
    // messages after every line would cost more than the reading (100,000
    // empty lines took seconds).
    if (mode == StartupMode::Interactive) pump.Step();
  };
  ReadConfigLines(
      [&](char* buffer, std::size_t capacity) -> std::size_t {
        // A read error ends the file as its end would.
        DWORD got = 0;
        return ReadFile(file.get(), buffer, static_cast<DWORD>(capacity), &got, nullptr) ? got : 0;
      },
      onLine);
}

void ApplyPolicies(InterceptorState& state) {
  const Text& planted = CurrentSeams().policyKey;
  ApplyPolicyKey(state.settings, planted.empty() ? Text(kPolicyKey) : planted);
}

Text GetLocaleText(LCID locale, LCTYPE item) {
  const int needed = GetLocaleInfoA(locale, item, nullptr, 0);
  if (needed <= 0) return Text();
  std::string buffer(static_cast<std::size_t>(needed), ' ');
  const int got = GetLocaleInfoA(locale, item, &buffer[0], needed);
  if (got <= 0) return Text();
  return TrimApiText(AnsiToText(buffer.data(), buffer.size()));
}

Text GetSystemLanguageName(InterceptorState& state) {
  state.LanguageName = GetLocaleText(GetSystemDefaultLCID(), LOCALE_SENGLANGUAGE);
  return state.LanguageName;
}

int32_t SecondsOfDayPlus(int32_t offset) { return SecondsOfDayPlusAt(LocalSecondsOfDay(), offset); }

Text ModuleFolder(HINSTANCE module) {
  const Text path = com::ModulePath(module);
  if (path.empty()) return Text(L"\\");
  const auto slash = path.find_last_of(L'\\');
  Text folder = TrimSpaces(slash == Text::npos ? Text() : path.substr(0, slash));
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

Text ReadVersionText(HINSTANCE module) {
  // Read straight from the version resource: the version API would add
  // version.dll to the component's imports.
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  if (!res) return Text();
  HGLOBAL loaded = LoadResource(module, res);
  const auto* data = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
  const DWORD size = SizeofResource(module, res);
  if (!data) return Text();
  for (DWORD off = 0; off + sizeof(VS_FIXEDFILEINFO) <= size; off += 4) {
    VS_FIXEDFILEINFO info;
    memcpy(&info, data + off, sizeof info);
    if (info.dwSignature == 0xFEEF04BD) {
      return Decimal(HIWORD(info.dwFileVersionMS)) + L"." + Decimal(LOWORD(info.dwFileVersionMS)) + L"." +
             Decimal(LOWORD(info.dwFileVersionLS));
    }
  }
  return Text();
}

void Startup(InterceptorState& state, StartupMode mode) {
  const Text& plantedFolder = CurrentSeams().appFolder;
  state.AppFolder = plantedFolder.empty() ? ModuleFolder(com::ModuleInstance()) : plantedFolder;
  if (state.AppFolder.back() != L'\\') state.AppFolder += L'\\';
  state.settings = Settings();  // maxlogfilesize 102400, the rest empty, false or 0
  ReadConfigFile(state, L"ambrix.ini", mode);
  state.VersionText = ReadVersionText(com::ModuleInstance());
  GetSystemLanguageName(state);

  Text languageFile = L"Translations\\" + state.LanguageName + L".txt";
  const Text tested = state.AppFolder + languageFile;
  if (!FileExists(tested)) {
    if (mode == StartupMode::Interactive) {
      const Text message = L"Create and edit the following file:\r\n" + tested +
                           L"\r\nif you want to use this program.\r\n\r\nUse the " + state.AppFolder +
                           L"Translations\\English.txt\r\nfile as an example.";
      MessageBoxW(nullptr, message.c_str(), L"Ambrix", MB_OK | MB_ICONINFORMATION);
    }
    languageFile = L"Translations\\English.txt";
  }
  ReadConfigFile(state, languageFile, mode);
  // Settings enforced by policy win over both files.
  ApplyPolicies(state);
  ReadProtectedFolders(state);
  state.Proceed = false;
  state.CancelArmTime = SecondsOfDayPlus(1);
}

}  // namespace ambrix
