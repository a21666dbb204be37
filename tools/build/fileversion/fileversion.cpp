// fileversion: the version and languages of versioned files, as Windows reads
// them from their version resources, for the File table of the MSI packages
// (installer/CMakeLists.txt). Run at build time under Wine:
//
//   fileversion OUT.txt FILE_KEY=PATH...
//
// OUT.txt has one line per file: its File table key, a tab, its file version
// a.b.c.d (VS_FIXEDFILEINFO), a tab, and its languages as the Language column
// takes them (decimal, comma-separated; 0 for a language-neutral file).
// A file without a version resource is an error: every file given is one the
// package must carry versioned.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ReadVersion(const wchar_t* path, std::string* version, std::string* languages) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return false;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD)
    return false;
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  *version = text;
  languages->clear();
  WORD* translations = nullptr;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length)) {
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
      if (!languages->empty()) languages->push_back(',');
      *languages += std::to_string(translations[i]);
    }
  }
  if (languages->empty()) *languages = "0";
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fileversion OUT.txt FILE_KEY=PATH...\n");
    return 2;
  }
  std::string out;
  for (int i = 2; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const size_t equals = arg.find(L'=');
    if (equals == std::wstring::npos || equals == 0) {
      std::fprintf(stderr, "fileversion: not FILE_KEY=PATH: %ls\n", argv[i]);
      return 2;
    }
    const std::wstring path = arg.substr(equals + 1);
    std::string version, languages;
    if (!ReadVersion(path.c_str(), &version, &languages)) {
      std::fprintf(stderr, "fileversion: no version resource in %ls (error %lu)\n", path.c_str(), GetLastError());
      return 1;
    }
    for (size_t k = 0; k < equals; ++k) out.push_back(static_cast<char>(arg[k]));
    out += "\t" + version + "\t" + languages + "\n";
  }
  FILE* file = _wfopen(argv[1], L"wb");
  if (!file) {
    std::fprintf(stderr, "fileversion: cannot write %ls\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return (std::fclose(file) == 0 && written) ? 0 : 1;
}
