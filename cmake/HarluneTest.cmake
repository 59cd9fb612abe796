# harlune_add_test(<name> LABELS <label>... SOURCES <file>... LIBS <target>... [TIMEOUT <s>])
# One GoogleTest binary, registered case by case so that ctest labels select pieces.
# harlune_add_test_fixture(<name> SOURCES <file>... LIBS <target>...)
# Test code that several test binaries share, compiled once; each binary names it in LIBS.
include(GoogleTest)
include(HarluneTsan)
find_package(GTest REQUIRED)

# Test code is built for its checks, not its speed: without optimisation, and with line tables
# only, it compiles in a good deal less time (it is most of a fresh build); the libraries it
# tests keep their own flags. Under the race checker it keeps -O1, which keeps the run times of
# those instrumented, timing-sensitive suites as they are.
function(harlune_test_code_options target)
  if(HARLUNE_TSAN)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  else()
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0 -g1>)
  endif()
endfunction()

# An object library rather than a static one: its objects go into every binary that links it,
# also those that only register something with GoogleTest, which a static library would drop.
# Object files reach only the binaries that link the library directly, so a fixture that
# needs another leaves naming both to the binary.
function(harlune_add_test_fixture name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${F_SOURCES})
  harlune_test_code_options(${name})
  target_link_libraries(${name} PUBLIC ${F_LIBS} GTest::gtest GTest::gmock Threads::Threads)
endfunction()

function(harlune_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  harlune_test_code_options(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # Whatever a test draws, it draws with the fonts the program ships with.
  harlune_place_fonts_beside(${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  harlune_tsan_selects(${name} "${T_LABELS}" selected)
  if(NOT selected)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(HARLUNE_TSAN)
    add_dependencies(tsan_tests ${name})
    # The instrumented code runs several times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
    list(APPEND T_LABELS tsan)
  endif()
  gtest_discover_tests(${name}
    TEST_LIST ${name}_TESTS
    # No test shows windows on the desktop of whoever runs it: the display tests start a
    # server of their own.
    PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT_MODIFICATION DISPLAY=unset:
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests flattens a list given under PROPERTIES, so several labels are
  # applied by a script of our own that ctest runs after the discovered list is loaded.
  if(T_LABELS)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
    if(HARLUNE_TSAN)
      file(APPEND ${labels_file}
        "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT "
        "\"TSAN_OPTIONS=${HARLUNE_TSAN_OPTIONS}\")\nendif()\n")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
