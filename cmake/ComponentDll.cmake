# Link settings shared by the two COM server DLLs, which live inside other
# programs' processes, where hosts load and free them on their own threads.
# common/unloadable_runtime.c says what the statically linked run time would
# leave behind at each load without it: the start-up code's registration of
# the exception-handling frames is routed through it.
function(component_dll target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/unloadable_runtime.c)
  # Only the 32-bit run time registers DWARF frames at load; x64 unwinds
  # through the image's own SEH tables and has none of these functions.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE
      -Wl,--wrap=__register_frame_info -Wl,--wrap=__deregister_frame_info -Wl,--wrap=_Unwind_Find_FDE)
  endif()
endfunction()
