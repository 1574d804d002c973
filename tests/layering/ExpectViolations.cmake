# Runs a source checker (layering, event loops) over a fixture tree that breaks its rules and passes only when the
# checker fails AND reports every expected violation, and nothing more.
#
#   cmake -DCHECKER=<CheckLayering.cmake> -DSRC=<fixture> -DEXPECTED=<list file> [-DQT_INCLUDE_DIR=...] -P ExpectViolations.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/SourceLines.cmake)

foreach(_required CHECKER SRC EXPECTED)
  if(NOT ${_required})
    message(FATAL_ERROR "pass -D${_required}=...")
  endif()
endforeach()
get_filename_component(SRC "${SRC}" ABSOLUTE)

set(_qt_arg)
if(QT_INCLUDE_DIR)
  set(_qt_arg "-DQT_INCLUDE_DIR=${QT_INCLUDE_DIR}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DSRC=${SRC}" ${_qt_arg} -P "${CHECKER}"
  RESULT_VARIABLE _result
  OUTPUT_VARIABLE _stdout
  ERROR_VARIABLE _stderr)
set(_output "${_stdout}\n${_stderr}")

set(_failures 0)
if(_result EQUAL 0)
  message("the checker passed a tree that breaks its rules")
  math(EXPR _failures "${_failures} + 1")
endif()

# One list element per output line; list-special characters cannot matter in the comparison.
wexora_source_lines("${_output}" _output_lines)
set(_reported 0)
foreach(_line IN LISTS _output_lines)
  string(FIND "${_line}" "${SRC}/" _at)
  if(_at EQUAL 0)
    math(EXPR _reported "${_reported} + 1")
  endif()
endforeach()

file(STRINGS "${EXPECTED}" _expected_lines REGEX "^[^#]")
list(LENGTH _expected_lines _expected_count)
if(_expected_count EQUAL 0)
  message(FATAL_ERROR "${EXPECTED} lists no violations")
endif()
foreach(_expected IN LISTS _expected_lines)
  if(NOT _expected MATCHES "^([^:]+:[0-9]+): (.+)$")
    message(FATAL_ERROR "malformed line in ${EXPECTED}: ${_expected}")
  endif()
  set(_prefix "${SRC}/${CMAKE_MATCH_1}: ")
  set(_reason "${CMAKE_MATCH_2}")
  # Made comparable with the output lines (it is one line).
  wexora_source_lines("${_reason}" _reason)
  set(_found FALSE)
  foreach(_line IN LISTS _output_lines)
    string(FIND "${_line}" "${_prefix}" _at)
    string(FIND "${_line}" "${_reason}" _reason_at)
    if(_at EQUAL 0 AND _reason_at GREATER 0)
      set(_found TRUE)
      break()
    endif()
  endforeach()
  if(NOT _found)
    message("not reported: ${_expected}")
    math(EXPR _failures "${_failures} + 1")
  endif()
endforeach()

if(NOT _reported EQUAL _expected_count)
  message("the checker reported ${_reported} violation(s), expected ${_expected_count}")
  math(EXPR _failures "${_failures} + 1")
endif()

if(_failures GREATER 0)
  message(FATAL_ERROR "checker output:\n${_stdout}${_stderr}")
endif()
message(STATUS "the checker reported all ${_expected_count} expected violations")
