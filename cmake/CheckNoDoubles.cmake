# Fails when a binary's symbols name a test double (a type whose name starts with Simulated, Memory, Recorded
# or Manual): those live in the tests' own library and never ship.
#
#   cmake -DBINARY=<executable> [-DNM=<nm>] -P CheckNoDoubles.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT BINARY OR NOT EXISTS "${BINARY}")
  message(FATAL_ERROR "pass -DBINARY=<an existing executable>")
endif()
if(NOT NM)
  set(NM nm)
endif()
execute_process(COMMAND "${NM}" -C "${BINARY}" RESULT_VARIABLE _result OUTPUT_VARIABLE _symbols ERROR_VARIABLE _errors)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${BINARY}: ${_errors}")
endif()
string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(Simulated|Memory|Recorded|Manual)[A-Z][A-Za-z0-9_]*" _hits "${_symbols}")
set(_names)
foreach(_hit IN LISTS _hits)
  string(REGEX REPLACE "^[^A-Za-z]" "" _name "${_hit}")
  list(APPEND _names "${_name}")
endforeach()
list(REMOVE_DUPLICATES _names)
if(_names)
  # One plain line per name: a fatal error's text is wrapped at a width, so a pattern over it would depend on the
  # length of the binary's path.
  foreach(_name IN LISTS _names)
    message("test double: ${_name}")
  endforeach()
  message(FATAL_ERROR "test doubles in ${BINARY} (listed above)")
endif()
message(STATUS "no test double in ${BINARY}")
