/*
 * Reads the registered copy hook handlers from the registry, creates their COM objects and puts
 * one question to them. The three steps share a vector of CopyHook: ReadCopyHooks fills in the
 * texts, CreateCopyHooks the interface pointers, and AskCopyHooks only reads it. They must run in
 * that order, because an entry with neither pointer is passed over when asking, and so would count
 * as no objection.
 */
#include "copy_hooks.h"

#include "../text/ansi_convert.h"

namespace shell {

std::vector<CopyHook> ReadCopyHooks(const wchar_t* keyPath) {
  std::vector<CopyHook> hooks;
  raii::unique_hkey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return hooks;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = ARRAYSIZE(name);
    const LSTATUS rc = RegEnumKeyExW(key.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    // Room for 63 characters, where a CLSID in braces takes 38. A longer value fails to read, so
    // the entry is kept with an empty clsidText and is reported later as NotAClsid.
    wchar_t value[64] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    CopyHook h;
    h.name = name;
    if (RegGetValueW(key.get(), name, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS)
      h.clsidText = value;
    hooks.push_back(std::move(h));
  }
  return hooks;
}

bool CreateCopyHooks(std::vector<CopyHook>& hooks, bool ansiOnly,
                     const std::function<void(const CopyHook&, NotCreated, HRESULT)>& skipped) {
  bool all = true;
  for (CopyHook& h : hooks) {
    CLSID clsid;
    if (h.clsidText.empty() || FAILED(CLSIDFromString(h.clsidText.c_str(), &clsid))) {
      if (skipped) skipped(h, NotCreated::NotAClsid, S_OK);
      all = false;
      continue;
    }
    // This start value sends ansiOnly straight to the ANSI request below. Otherwise only a missing
    // wide interface leads there; any other failure is final.
    HRESULT hr = E_NOINTERFACE;
    if (!ansiOnly) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookW, h.wide.put_void());
    if (hr == E_NOINTERFACE)
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookA, h.ansi.put_void());
    if (FAILED(hr)) {
      if (skipped) skipped(h, NotCreated::CannotCreate, hr);
      all = false;
    }
  }
  return all;
}

namespace {

// Gives 0 for a path whose attributes cannot be read, such as a destination that does not exist
// yet, so that handlers never see INVALID_FILE_ATTRIBUTES, which has every bit set.
DWORD Attributes(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a == INVALID_FILE_ATTRIBUTES ? 0 : a;
}

}  // namespace

UINT AskCopyHooks(const std::vector<CopyHook>& hooks, HWND owner, UINT func, UINT flags, const std::wstring& source,
                  const std::wstring* destination,
                  const std::function<void(const CopyHook&, wchar_t width, UINT answer)>& answered) {
  const DWORD sourceAttributes = Attributes(source);
  const DWORD destinationAttributes = destination ? Attributes(*destination) : 0;
  for (const CopyHook& h : hooks) {
    UINT answer;
    wchar_t width;
    if (h.wide) {
      width = L'W';
      answer = h.wide->CopyCallback(owner, func, flags, source.c_str(), sourceAttributes,
                                    destination ? destination->c_str() : nullptr, destinationAttributes);
    } else if (h.ansi) {
      width = L'A';
      // Named strings, because the pointers handed to the handler must stay valid until its
      // callback returns.
      const std::string src = text::FromWide(source, text::CodePage::Ansi);
      const std::string dst = destination ? text::FromWide(*destination, text::CodePage::Ansi) : std::string();
      answer = h.ansi->CopyCallback(owner, func, flags, src.c_str(), sourceAttributes,
                                    destination ? dst.c_str() : nullptr, destinationAttributes);
    } else {
      continue;
    }
    // Reported before the test below, so the answer that ends the round is heard too.
    if (answered) answered(h, width, answer);
    if (answer != IDYES) return answer;
  }
  return IDYES;
}

}  // namespace shell
