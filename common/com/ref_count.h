// The reference count of every COM object of this code base: atomic, since
// the shell may call one object from several threads at once, and 1 from the
// start, the reference of whoever made the object, who hands it out (or lets
// it go) through QueryInterface and Release.
#pragma once

#include <windows.h>

#include <atomic>

namespace com {

class RefCount {
public:
  RefCount() noexcept = default;
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;

  // AddRef's and Release's answers: the count after the change (the object
  // goes when Release brings it to 0).
  ULONG Increment() noexcept { return ++count_; }
  ULONG Decrement() noexcept { return --count_; }

private:
  std::atomic<ULONG> count_{1};
};

}  // namespace com
