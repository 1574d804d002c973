# Fails when a C++ file under src/, tests/ or bench/ differs from what .clang-format makes of it.
#   cmake -DROOT=<repo> -DCLANG_FORMAT=<path> -P CheckFormat.cmake
# The layering fixtures are left out: their include lines and line numbers are the test.
file(GLOB_RECURSE files
  ${ROOT}/src/*.cpp ${ROOT}/src/*.h
  ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h
  ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h)
list(FILTER files EXCLUDE REGEX "/tests/layering/fixtures/")
list(FILTER files EXCLUDE REGEX "/node_modules/")
list(SORT files)
execute_process(
  COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${files}
  WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted[^\n]*" lines "${errors}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:.*" "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(JOIN names "\n  " report)
  message(FATAL_ERROR "Files not in the house style (run clang-format -i on them):\n  ${report}")
endif()
list(LENGTH files count)
message(STATUS "${count} files in the house style")
