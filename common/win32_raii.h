// Move-only owners for the handles this code base holds: every HKEY, HANDLE,
// HWND, GDI object, BSTR and COM pointer goes through one of these, and every
// lock, DC selection and paint is undone by a guard, so that no path (an
// early return or an exception included) can leak one inside the host process.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

namespace raii {

// Owner of a handle whose type, "empty" value and close function are part of
// the type (NULL for most handles, INVALID_HANDLE_VALUE for files and searches).
template <typename T, typename Traits>
class unique_any {
public:
  unique_any() noexcept = default;
  explicit unique_any(T value) noexcept : value_(value) {}
  ~unique_any() { reset(); }
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;
  unique_any(unique_any&& other) noexcept : value_(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  T get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::empty(); }
  T release() noexcept { return std::exchange(value_, Traits::empty()); }
  void reset(T value = Traits::empty()) noexcept {
    T old = std::exchange(value_, value);
    if (old != Traits::empty()) Traits::close(old);
  }
  // For out-parameters: closes what is held and hands out the slot.
  T* put() noexcept {
    reset();
    return &value_;
  }

private:
  T value_ = Traits::empty();
};

#define RAII_TRAITS(Name, Type, Empty, Close)      \
  struct Name {                                    \
    static Type empty() noexcept { return Empty; } \
    static void close(Type h) noexcept { Close; }  \
  }

RAII_TRAITS(HandleTraits, HANDLE, nullptr, ::CloseHandle(h));
RAII_TRAITS(FileTraits, HANDLE, INVALID_HANDLE_VALUE, ::CloseHandle(h));
RAII_TRAITS(FindTraits, HANDLE, INVALID_HANDLE_VALUE, ::FindClose(h));
RAII_TRAITS(KeyTraits, HKEY, nullptr, ::RegCloseKey(h));
RAII_TRAITS(WindowTraits, HWND, nullptr, ::DestroyWindow(h));
RAII_TRAITS(LibraryTraits, HMODULE, nullptr, ::FreeLibrary(h));
RAII_TRAITS(FontTraits, HFONT, nullptr, ::DeleteObject(h));
RAII_TRAITS(BrushTraits, HBRUSH, nullptr, ::DeleteObject(h));
RAII_TRAITS(BitmapTraits, HBITMAP, nullptr, ::DeleteObject(h));
RAII_TRAITS(BstrTraits, BSTR, nullptr, ::SysFreeString(h));
RAII_TRAITS(MemDcTraits, HDC, nullptr, ::DeleteDC(h));
RAII_TRAITS(IconTraits, HICON, nullptr, ::DestroyIcon(h));
#undef RAII_TRAITS

using unique_handle = unique_any<HANDLE, HandleTraits>;
using unique_file = unique_any<HANDLE, FileTraits>;
using unique_find = unique_any<HANDLE, FindTraits>;
using unique_hkey = unique_any<HKEY, KeyTraits>;
using unique_hwnd = unique_any<HWND, WindowTraits>;
using unique_library = unique_any<HMODULE, LibraryTraits>;
using unique_hfont = unique_any<HFONT, FontTraits>;
using unique_hbrush = unique_any<HBRUSH, BrushTraits>;
using unique_hbitmap = unique_any<HBITMAP, BitmapTraits>;
using unique_bstr = unique_any<BSTR, BstrTraits>;
using unique_memdc = unique_any<HDC, MemDcTraits>;
using unique_icon = unique_any<HICON, IconTraits>;

// A DC obtained with GetDC is given back with ReleaseDC on the same window.
class unique_window_dc {
public:
  explicit unique_window_dc(HWND hwnd) noexcept : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
  ~unique_window_dc() {
    if (dc_) ::ReleaseDC(hwnd_, dc_);
  }
  unique_window_dc(const unique_window_dc&) = delete;
  unique_window_dc& operator=(const unique_window_dc&) = delete;
  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
  HWND hwnd_;
  HDC dc_;
};

// Selects a GDI object into a DC and puts the previous one back.
class select_object {
public:
  select_object(HDC dc, HGDIOBJ obj) noexcept : dc_(dc), old_(obj ? ::SelectObject(dc, obj) : nullptr) {}
  ~select_object() {
    if (old_) ::SelectObject(dc_, old_);
  }
  select_object(const select_object&) = delete;
  select_object& operator=(const select_object&) = delete;

private:
  HDC dc_;
  HGDIOBJ old_;
};

// BeginPaint and EndPaint on one window: EndPaint runs however painting ends.
class paint_guard {
public:
  explicit paint_guard(HWND hwnd) noexcept : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &ps_)) {}
  ~paint_guard() { ::EndPaint(hwnd_, &ps_); }
  paint_guard(const paint_guard&) = delete;
  paint_guard& operator=(const paint_guard&) = delete;
  HDC get() const noexcept { return dc_; }
  const PAINTSTRUCT& info() const noexcept { return ps_; }

private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// A critical section with its initialisation and deletion, and its scoped lock.
class critical_section {
public:
  critical_section() noexcept { ::InitializeCriticalSection(&cs_); }
  ~critical_section() { ::DeleteCriticalSection(&cs_); }
  critical_section(const critical_section&) = delete;
  critical_section& operator=(const critical_section&) = delete;
  CRITICAL_SECTION* get() noexcept { return &cs_; }

private:
  CRITICAL_SECTION cs_;
};

class cs_lock {
public:
  explicit cs_lock(CRITICAL_SECTION* cs) noexcept : cs_(cs) { ::EnterCriticalSection(cs_); }
  explicit cs_lock(critical_section& cs) noexcept : cs_lock(cs.get()) {}
  ~cs_lock() { ::LeaveCriticalSection(cs_); }
  cs_lock(const cs_lock&) = delete;
  cs_lock& operator=(const cs_lock&) = delete;

private:
  CRITICAL_SECTION* cs_;
};

// Exclusive hold of a slim reader/writer lock.
class srw_exclusive_lock {
public:
  explicit srw_exclusive_lock(SRWLOCK* lock) noexcept : lock_(lock) { ::AcquireSRWLockExclusive(lock_); }
  ~srw_exclusive_lock() { ::ReleaseSRWLockExclusive(lock_); }
  srw_exclusive_lock(const srw_exclusive_lock&) = delete;
  srw_exclusive_lock& operator=(const srw_exclusive_lock&) = delete;

private:
  SRWLOCK* lock_;
};

// Reference-holding COM pointer.
template <typename I>
class com_ptr {
public:
  com_ptr() noexcept = default;
  com_ptr(std::nullptr_t) noexcept {}
  // Takes a new reference on p.
  explicit com_ptr(I* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  ~com_ptr() { reset(); }
  com_ptr(const com_ptr& o) noexcept : com_ptr(o.p_) {}
  com_ptr& operator=(const com_ptr& o) noexcept {
    com_ptr(o).swap(*this);
    return *this;
  }
  com_ptr(com_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  com_ptr& operator=(com_ptr&& o) noexcept {
    com_ptr(std::move(o)).swap(*this);
    return *this;
  }

  I* get() const noexcept { return p_; }
  I* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept {
    if (I* p = std::exchange(p_, nullptr)) p->Release();
  }
  I** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  I* detach() noexcept { return std::exchange(p_, nullptr); }
  void swap(com_ptr& o) noexcept { std::swap(p_, o.p_); }

private:
  I* p_ = nullptr;
};

// Runs a callable when the scope ends.
template <typename F>
class scope_exit {
public:
  explicit scope_exit(F f) noexcept : f_(std::move(f)) {}
  ~scope_exit() {
    if (armed_) f_();
  }
  scope_exit(const scope_exit&) = delete;
  scope_exit& operator=(const scope_exit&) = delete;
  void dismiss() noexcept { armed_ = false; }

private:
  F f_;
  bool armed_ = true;
};

}  // namespace raii
