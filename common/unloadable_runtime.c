/* Linked into both DLLs, with the linker options of cmake/ComponentDll.cmake
 * (--wrap=__register_frame_info, --wrap=__deregister_frame_info and
 * --wrap=_Unwind_Find_FDE): what the statically linked run time would leave
 * in the host at every load of the module, and does not any more.
 *
 * 1. The exception-handling frames. A 32-bit MinGW module carries its own
 *    copy of libgcc's DWARF unwinder, whose registry must know the module's
 *    frames before an exception can pass through them. The start-up code
 *    (crtbegin's __gcc_register_frame) registers them at every load, and the
 *    registry's first use sets up its lock, which nothing ever destroys. With
 *    the posix thread model that set-up runs through pthread_once, and
 *    winpthreads then records the calling thread as one of its own: a
 *    duplicate of the thread's handle and an event, freed by winpthreads'
 *    TLS callback when the thread ends (which it never sees once the module
 *    is gone), and a TLS slot for the module that is never freed. A host
 *    that loads and frees the component on its threads lost a thread handle,
 *    an event and a TLS slot at every cycle, and would crash when the
 *    process ran out of slots (winpthreads aborts). With the win32 model the
 *    lock is a semaphore, lost at every load.
 *
 *    Here the registration is only noted at load and done the first time
 *    the module's unwinder looks for a frame, when an exception is raised in
 *    the module; the deregistration at unload undoes it only if it was done.
 *    A load that raises no exception never touches the registry. The x64
 *    run time unwinds through the image's own SEH tables: it has no such
 *    registry, and this part is 32-bit only.
 *
 * 2. libstdc++'s emergency pool for exceptions raised when the heap is
 *    exhausted: a heap block of about 18 KiB allocated when the module
 *    starts and freed by nobody. __gnu_cxx::__freeres gives it back when the
 *    module is unloaded.
 */
#include <windows.h>

#if defined(__i386__)
struct object; /* libgcc's record of a registered module, opaque here */

void __real___register_frame_info(const void* begin, struct object* ob);
void* __real___deregister_frame_info(const void* begin);
const void* __real__Unwind_Find_FDE(void* pc, void* bases);

static const void* g_frames;
static struct object* g_object;
static INIT_ONCE g_registration = INIT_ONCE_STATIC_INIT;

/* Called by the start-up code, on the loading thread. When the host has the
 * shared libgcc loaded, the start-up code registers there instead and this
 * is not called: the registry here then stays empty, as it did before. */
void __wrap___register_frame_info(const void* begin, struct object* ob) {
  g_frames = begin;
  g_object = ob;
}

static BOOL CALLBACK RegisterFrames(PINIT_ONCE once, PVOID parameter, PVOID* context) {
  (void)once;
  (void)parameter;
  (void)context;
  if (g_frames) __real___register_frame_info(g_frames, g_object);
  return TRUE;
}

/* Every search of the registry (raising, unwinding, backtraces) comes here
 * first; threads that raise at the same moment wait for one registration. */
const void* __wrap__Unwind_Find_FDE(void* pc, void* bases) {
  InitOnceExecuteOnce(&g_registration, RegisterFrames, NULL, NULL);
  return __real__Unwind_Find_FDE(pc, bases);
}

/* Called by the clean-up code at unload. The real deregistration aborts for
 * frames it was never given. */
void* __wrap___deregister_frame_info(const void* begin) {
  BOOL pending = FALSE;
  if (!InitOnceBeginInitialize(&g_registration, INIT_ONCE_CHECK_ONLY, &pending, NULL) || pending) return g_object;
  return __real___deregister_frame_info(begin);
}

#endif /* __i386__ */

void _ZN9__gnu_cxx9__freeresEv(void); /* __gnu_cxx::__freeres() */

/* Runs with the module's other static destructors when it is unloaded.
 * Nothing of the module raises any more then. At the end of the process the
 * heap is left alone: its lock may belong to a thread that is gone. */
__attribute__((destructor)) static void FreeEmergencyPool(void) {
  typedef BOOLEAN(NTAPI * ShutdownInProgressFn)(void);
  const ShutdownInProgressFn shutdownInProgress =
      (ShutdownInProgressFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress");
  if (shutdownInProgress && shutdownInProgress()) return;
  _ZN9__gnu_cxx9__freeresEv();
}
