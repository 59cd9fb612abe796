# HARLUNE_TSAN: a second build in which the suites of the concurrent pieces (the networking
# library, the tunnel engine, the service peer, the platform's kernel and sockets) run under
# ThreadSanitizer. Everything is compiled with -fsanitize=thread; the target `tsan_tests`
# builds just those suites and the programs they start, and only they are registered with
# ctest, labelled `tsan` beside their piece's label.
option(HARLUNE_TSAN "Build the concurrent pieces' suites under ThreadSanitizer" OFF)

set(HARLUNE_TSAN_LABELS kivnet tunproxy servicepeer)
set(HARLUNE_TSAN_TESTS platform_kernel_tests platform_named_semaphore_test platform_winsock_tests platform_iphlpapi_test)
set(HARLUNE_TSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tsan.supp)

# Each process writes its reports to a file of its own in tsan-reports/ (the programs a test
# starts inherit the options), so that every report can be found, also one from a run that a
# retry passed; a report makes the process exit with a failure. scripts/test runs the pass.
set(HARLUNE_TSAN_OPTIONS
  "suppressions=${HARLUNE_TSAN_SUPPRESSIONS} second_deadlock_stack=1 log_path=${CMAKE_BINARY_DIR}/tsan-reports/report")

if(HARLUNE_TSAN)
  # Line tables are all a report needs, and -O1 keeps the instrumented code close to the
  # source: both make this second build a good deal quicker to compile.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tsan-reports)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
  add_custom_target(tsan_tests)
endif()

# Sets `out` to whether the suite `name` with `labels` runs in this build.
function(harlune_tsan_selects name labels out)
  set(selected ON)
  if(HARLUNE_TSAN)
    set(selected OFF)
    if(name IN_LIST HARLUNE_TSAN_TESTS)
      set(selected ON)
    endif()
    foreach(label IN LISTS labels)
      if(label IN_LIST HARLUNE_TSAN_LABELS)
        set(selected ON)
      endif()
    endforeach()
  endif()
  set(${out} ${selected} PARENT_SCOPE)
endfunction()
