/*
 * Reads, probes and replaces the settings file through Win32 calls. ReadSettingsFile reports
 * system errors apart from contents that CheckSettingsFileBytes refuses. ProbeWriteAccess and
 * WriteSettingsFile share MakeTempBeside, so the probe tries the same kind of file creation that a
 * later write depends on. No state is kept between calls; ErrorText turns the codes they return
 * into words.
 */
#include "settings_file.h"

#include "win32_raii.h"

namespace settings {

FileRead ReadSettingsFile(const std::wstring& path) {
  FileRead read;
  raii::unique_file file(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // Only a missing file is passed off as a fresh start; a missing folder, for one, has a
    // different code and is kept as an error.
    if (error != ERROR_FILE_NOT_FOUND) read.error = error;
    return read;
  }
  read.exists = true;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    read.error = GetLastError();
    return read;
  }
  // Checked before the buffer is sized, so a huge file is neither allocated for nor read.
  if (size.QuadPart > static_cast<LONGLONG>(ambrix::kMaxEditableSettingsBytes)) {
    read.problem = ambrix::SettingsFileProblem::TooLarge;
    return read;
  }
  read.bytes.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  if (!read.bytes.empty() &&
      !ReadFile(file.get(), &read.bytes[0], static_cast<DWORD>(read.bytes.size()), &got, nullptr)) {
    read.error = GetLastError();
    return read;
  }
  // The file is shared for writing and may have shrunk since its size was taken, so the length
  // follows what was actually read.
  read.bytes.resize(got);
  read.problem = ambrix::CheckSettingsFileBytes(read.bytes);
  return read;
}

namespace {

// A new file beside the settings file, made for this write only.
raii::unique_file MakeTempBeside(const std::wstring& path, std::wstring& tempPath, DWORD flags) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "a.ini" in process 812 the first try is "a.ini.812-0.new". CREATE_NEW refuses a name
    // already in use, and then the next number is tried, up to 100 in all.
    tempPath = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".new";
    raii::unique_file file(
        CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return raii::unique_file();
}

}  // namespace

WriteAccess ProbeWriteAccess(const std::wstring& path, DWORD* error) {
  if (error) *error = ERROR_SUCCESS;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Tested first, because opening such a file for writing would fail with access denied and look
  // like missing rights.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    if (error) *error = ERROR_ACCESS_DENIED;
    return WriteAccess::ReadOnlyAttribute;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Opened without truncating and closed unwritten, so the contents stay as they are.
    raii::unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      if (error) *error = GetLastError();
      return WriteAccess::NeedsRights;
    }
  }
  // Needed even when the file itself can be opened, since a write creates its new file in the
  // folder.
  std::wstring temp;
  raii::unique_file probe = MakeTempBeside(path, temp, FILE_FLAG_DELETE_ON_CLOSE);
  if (!probe) {
    if (error) *error = GetLastError();
    return WriteAccess::NeedsRights;
  }
  return WriteAccess::Writable;
}

DWORD WriteSettingsFile(const std::wstring& path, const std::string& bytes) {
  std::wstring temp;
  DWORD error = ERROR_SUCCESS;
  {
    // This scope closes the file before the swap; it is opened without sharing, and ReplaceFileW
    // could not open it while the handle is held.
    raii::unique_file file = MakeTempBeside(path, temp, 0);
    if (!file) return GetLastError();
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get())) {
      error = GetLastError();
      // A short write can come without an error code, and must not pass for success.
      if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    }
  }
  if (error == ERROR_SUCCESS) {
    const bool exists = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    // ReplaceFileW needs a file to replace. The move has no replace flag, so it fails if a file
    // has appeared at the path in the meantime.
    const BOOL replaced =
        exists ? ReplaceFileW(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
               : MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    if (replaced) return ERROR_SUCCESS;
    error = GetLastError();
  }
  // The error was saved beforehand, because this call may change the thread's last error.
  DeleteFileW(temp.c_str());
  return error;
}

std::wstring ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out = n ? std::wstring(text, n) : L"error " + std::to_wstring(error);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ' || out.back() == L'.'))
    out.pop_back();
  return out;
}

}  // namespace settings
