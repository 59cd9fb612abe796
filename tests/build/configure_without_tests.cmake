# Configures a fresh tree with HARLUNE_TESTS and HARLUNE_BENCH off and fails with cmake's
# own output when that configure fails.
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
          -DHARLUNE_TESTS=OFF -DHARLUNE_BENCH=OFF
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure without tests and benchmarks failed (${result}):\n${output}")
endif()
if(EXISTS ${BINARY_DIR}/tests)
  message(FATAL_ERROR "the test suites were configured although HARLUNE_TESTS is OFF")
endif()
if(EXISTS ${BINARY_DIR}/bench)
  message(FATAL_ERROR "the benchmarks were configured although HARLUNE_BENCH is OFF")
endif()
file(REMOVE_RECURSE ${BINARY_DIR})
