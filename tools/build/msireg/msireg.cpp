// msireg: the registry entries of one component DLL as Windows Installer
// writes them, for the MSI package (installer/ambrix.wxs). Run at build time
// under Wine:
//
//   msireg DLL INSTALLED_NAME OUT.wxi
//
// The entries come from the DLL itself, never from a list kept by hand: its
// registrar scripts (resources "REGISTRY"), read by the same parser that its
// DllRegisterServer uses, with %MODULE% standing for the installed file
// ([INSTALLDIR]INSTALLED_NAME); and the type libraries it carries (resources
// "TYPELIB"), with the keys that RegisterTypeLib writes for them: the library's
// version key with its help string, the path of its locale and platform, FLAGS
// and HELPDIR, and for each interface that can be marshalled by the automation
// marshaller its Interface key. OUT.wxi holds <RegistryValue> elements for the
// component of that file; HKEY_CLASSES_ROOT is written as HKLM\Software\Classes,
// where a per-machine registration lands.
//
// What Windows Installer cannot say: ForceRemove's deletion of a key before it
// is written (a key left by a foreign registration keeps what is under it), and
// HELPDIR without the closing backslash that Windows Installer folders carry.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "registrar/script/registrar_script.h"
#include "text/ansi_convert.h"
#include "win32_raii.h"

namespace {

using registrar::script::Entry;
using registrar::script::RootKey;
using registrar::script::Value;

// The stand-in for %MODULE% while the script is parsed; replaced by the
// installed file's formatted path once the texts are escaped.
constexpr char kModuleMark = '\x01';
constexpr const char* kAutomationMarshaller = "{00020424-0000-0000-C000-000000000046}";

// A NUL-terminated text (a BSTR, which may be null) in UTF-8.
std::string Utf8(const wchar_t* wide) { return wide ? text::FromWide(wide, text::CodePage::Utf8) : std::string(); }

std::string Hex(unsigned n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", n);
  return buffer;
}

std::string GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return Utf8(text);
}

class Writer {
public:
  Writer(std::string installedPath, std::string installedFolder)
      : installedPath_(std::move(installedPath)), installedFolder_(std::move(installedFolder)) {}

  // A named value (name empty: the key's default value), or with name "*" and
  // no value the key itself, created on installation and removed with its
  // component.
  bool Add(const std::string& key, const std::string& name, const Value& value) {
    std::string data;
    const char* type = "string";
    if (value.type == Value::Type::Number) {
      type = "integer";
      data = std::to_string(value.number);
    } else if (value.type == Value::Type::String) {
      // A leading "#" would make Windows Installer read the text as a number
      // or as binary data.
      if (!value.text.empty() && value.text[0] == '#') {
        std::fprintf(stderr, "msireg: a text beginning with # cannot be written as a text: %s\n", value.text.c_str());
        return false;
      }
      data = Formatted(value.text);
    }
    out_ += "  <RegistryValue Root=\"HKLM\" Key=\"" + Xml(Formatted(key)) + "\"";
    if (!name.empty()) out_ += " Name=\"" + Xml(Formatted(name)) + "\"";
    out_ += std::string(" Type=\"") + type + "\"";
    if (value.type != Value::Type::None) out_ += " Value=\"" + Xml(data) + "\"";
    out_ += "/>\n";
    return true;
  }

  bool AddText(const std::string& key, const std::string& name, const std::string& text) {
    Value value;
    value.type = Value::Type::String;
    value.text = text;
    return Add(key, name, value);
  }

  // The folder of the installed file, as the registration names it.
  std::string Folder() const { return std::string(1, kFolderMark); }

  const std::string& Text() const { return out_; }

private:
  static constexpr char kFolderMark = '\x02';

  // Windows Installer formats registry texts: brackets are escaped, and the
  // marks become the installed file's path and folder.
  std::string Formatted(const std::string& text) const {
    std::string out;
    for (char c : text) {
      if (c == '[') out += "[\\[]";
      else if (c == ']') out += "[\\]]";
      else if (c == kModuleMark) out += installedPath_;
      else if (c == kFolderMark) out += installedFolder_;
      else out += c;
    }
    return out;
  }

  static std::string Xml(const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += c;
      }
    }
    return out;
  }

  std::string installedPath_;
  std::string installedFolder_;
  std::string out_;
};

bool AddEntries(Writer& writer, const std::string& parent, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.namedValue) {
      if (!writer.Add(parent, e.name, e.value)) return false;
      continue;
    }
    const std::string key = parent.empty() ? e.name : parent + "\\" + e.name;
    bool hasValue = e.value.type != Value::Type::None;
    if (hasValue && !writer.Add(key, "", e.value)) return false;
    // A key with nothing in it and under it: the key itself.
    if (!hasValue && e.children.empty() && !writer.Add(key, "*", Value{})) return false;
    if (!AddEntries(writer, key, e.children)) return false;
  }
  return true;
}

bool AddScript(Writer& writer, const std::string& text) {
  const auto parsed = registrar::script::Parse(text, {{"MODULE", std::string(1, kModuleMark)}});
  if (!parsed.ok) {
    std::fprintf(stderr, "msireg: the registrar script is refused, line %d: %s\n", parsed.line, parsed.error.c_str());
    return false;
  }
  for (const auto& root : parsed.script.roots) {
    std::string base;
    switch (root.key) {
      case RootKey::ClassesRoot:
        base = "Software\\Classes";
        break;
      case RootKey::LocalMachine:
        base = "";
        break;
      default:
        std::fprintf(stderr, "msireg: a per-machine package writes no per-user key\n");
        return false;
    }
    if (!AddEntries(writer, base, root.entries)) return false;
  }
  return true;
}

// What RegisterTypeLib writes for the library at PATH (the DLL, or the DLL
// and "\N" for its resource N), registered as INSTALLED (the same with the
// module mark for the DLL).
bool AddTypeLibrary(Writer& writer, const std::wstring& path, const std::string& installed) {
  raii::com_ptr<ITypeLib> lib;
  if (HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put()); FAILED(hr)) {
    std::fprintf(stderr, "msireg: cannot load the type library %s (0x%08lx)\n", Utf8(path.c_str()).c_str(),
                 static_cast<unsigned long>(hr));
    return false;
  }
  TLIBATTR* attr = nullptr;
  if (FAILED(lib->GetLibAttr(&attr))) return false;
  const std::string libid = GuidText(attr->guid);
  const std::string version = Hex(attr->wMajorVerNum) + "." + Hex(attr->wMinorVerNum);
  const std::string key = "Software\\Classes\\TypeLib\\" + libid + "\\" + version;
  const char* platform = attr->syskind == SYS_WIN64 ? "win64" : attr->syskind == SYS_WIN32 ? "win32" : nullptr;
  const LCID lcid = attr->lcid;
  const unsigned flags = attr->wLibFlags;
  lib->ReleaseTLibAttr(attr);
  if (!platform) {
    std::fprintf(stderr, "msireg: a type library for neither 32-bit nor 64-bit Windows\n");
    return false;
  }
  BSTR doc = nullptr;
  if (FAILED(lib->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr))) return false;
  const std::string help = Utf8(doc);
  SysFreeString(doc);
  bool ok = (help.empty() || writer.AddText(key, "", help)) &&
            writer.AddText(key + "\\" + Hex(lcid) + "\\" + platform, "", installed) &&
            writer.AddText(key + "\\FLAGS", "", std::to_string(flags)) &&
            writer.AddText(key + "\\HELPDIR", "", writer.Folder());

  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; ok && i < count; ++i) {
    raii::com_ptr<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(i, info.put()))) return false;
    TYPEATTR* type = nullptr;
    if (FAILED(info->GetTypeAttr(&type))) return false;
    const bool automation = type->typekind == TKIND_DISPATCH ||
                            (type->typekind == TKIND_INTERFACE && (type->wTypeFlags & TYPEFLAG_FOLEAUTOMATION));
    const std::string iid = GuidText(type->guid);
    info->ReleaseTypeAttr(type);
    if (!automation) continue;
    BSTR name = nullptr;
    if (FAILED(lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr))) return false;
    const std::string interfaceName = Utf8(name);
    SysFreeString(name);
    const std::string ikey = "Software\\Classes\\Interface\\" + iid;
    ok = (interfaceName.empty() || writer.AddText(ikey, "", interfaceName)) &&
         writer.AddText(ikey + "\\ProxyStubClsid", "", kAutomationMarshaller) &&
         writer.AddText(ikey + "\\ProxyStubClsid32", "", kAutomationMarshaller) &&
         writer.AddText(ikey + "\\TypeLib", "", libid) && writer.AddText(ikey + "\\TypeLib", "Version", version);
  }
  return ok;
}

BOOL CALLBACK CollectId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<WORD>*>(context)->push_back(LOWORD(name));
  return TRUE;
}

std::vector<WORD> ResourceIds(HMODULE module, const wchar_t* type) {
  std::vector<WORD> ids;
  EnumResourceNamesW(module, type, CollectId, reinterpret_cast<LONG_PTR>(&ids));
  return ids;
}

int Run(const std::wstring& dll, const std::string& installedName, const std::wstring& outPath) {
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::fprintf(stderr, "msireg: cannot open %s (error %lu)\n", Utf8(dll.c_str()).c_str(), GetLastError());
    return 1;
  }
  Writer writer("[INSTALLDIR]" + installedName, "[INSTALLDIR]");
  bool ok = true;
  const std::vector<WORD> scripts = ResourceIds(module, L"REGISTRY");
  const std::vector<WORD> libraries = ResourceIds(module, L"TYPELIB");
  if (scripts.empty()) {
    std::fprintf(stderr, "msireg: %s carries no registrar script\n", Utf8(dll.c_str()).c_str());
    ok = false;
  }
  for (WORD id : scripts) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!data) {
      ok = false;
      break;
    }
    if (!AddScript(writer, std::string(data, SizeofResource(module, found)))) ok = false;
  }
  FreeLibrary(module);
  for (WORD id : libraries) {
    if (!ok) break;
    std::wstring path = dll;
    std::string installed(1, kModuleMark);
    if (id != 1) {
      path += L"\\" + std::to_wstring(id);
      installed += "\\" + std::to_string(id);
    }
    ok = AddTypeLibrary(writer, path, installed);
  }
  if (!ok) return 1;

  FILE* out = _wfopen(outPath.c_str(), L"wb");
  if (!out) {
    std::fprintf(stderr, "msireg: cannot write %s\n", Utf8(outPath.c_str()).c_str());
    return 1;
  }
  const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Made by tools/msireg from " +
                           installedName + ": do not edit. -->\n<Include>\n" + writer.Text() + "</Include>\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return (std::fclose(out) == 0 && written) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: msireg DLL INSTALLED_NAME OUT.wxi\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int rc = 1;
  try {
    rc = Run(argv[1], Utf8(argv[2]), argv[3]);
  } catch (...) {
    std::fprintf(stderr, "msireg: out of memory\n");
  }
  CoUninitialize();
  return rc;
}
