// The module state that every component DLL keeps: its instance handle, its
// lock count (what DllCanUnloadNow answers from) and the guard of the first
// making of shared module objects.
#pragma once

#include <windows.h>

#include <string>

namespace com {

// Process attach (DllMain).
void AttachModule(HINSTANCE instance);
HINSTANCE ModuleInstance();

// The full path of a module as loaded, however long; empty if it cannot be had.
std::wstring ModulePath(HMODULE module);

// The lock count: live objects, server locks, outside references to class
// objects, and whatever else keeps the module in use. Changed only with
// interlocked operations.
void LockModule();
void UnlockModule();
LONG ModuleLockCount();

// One lock on the module for as long as its owner lives.
class ModuleLock {
public:
  ModuleLock() noexcept { LockModule(); }
  ~ModuleLock() { UnlockModule(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

// Serialises the first making of shared module objects (class objects, type
// information), between process attach and detach.
class ModuleGuard {
public:
  ModuleGuard();
  ~ModuleGuard();
  ModuleGuard(const ModuleGuard&) = delete;
  ModuleGuard& operator=(const ModuleGuard&) = delete;
};

}  // namespace com
