# Reads the sources under a tree and fails where code would run an event loop of its own or block the
# thread waiting for I/O. A nested loop lets timers and other coroutines run in the middle of a call; code
# awaits instead (QCoro). The application's one loop is started in app/main.cpp, the only file that may
# call exec(). Line comments are not read, nor QCoro's awaitable waits (qCoro(socket).waitForReadyRead()).
#
#   cmake -DSRC=<source folder> -P CheckEventLoops.cmake
#
# Prints "file:line: reason" per violation and fails when there is any.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/SourceLines.cmake)

wexora_require_source_folder("event loops")

# Pattern, then the reason printed for it.
set(_rules
  "QEventLoop" "a local event loop (QEventLoop)"
  "processEvents" "processEvents runs other code inside the call"
  "waitFor[ \t]*\\(" "QCoro::waitFor spins a local event loop"
  "waitFor(Finished|ReadyRead|BytesWritten|Started|Connected|Disconnected|NewConnection|Encrypted)"
  "a blocking wait for I/O"
  "BlockWithGui" "QDBus::BlockWithGui spins a local event loop"
  "QDBus::Block([^W]|$)" "a blocking D-Bus call"
  "(\\.|->|::)exec[ \t]*\\(" "exec() runs an event loop")
set(_any "")
set(_index 0)
list(LENGTH _rules _rule_items)
while(_index LESS _rule_items)
  list(GET _rules ${_index} _pattern)
  if(_any STREQUAL "")
    set(_any "${_pattern}")
  else()
    set(_any "${_any}|${_pattern}")
  endif()
  math(EXPR _index "${_index} + 2")
endwhile()

file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${SRC}" "${SRC}/*")
list(FILTER _files INCLUDE REGEX "\\.(h|hh|hpp|hxx|c|cc|cpp|cxx|ipp|inl|tpp)(\\.in)?$")
list(SORT _files)

set(_violations 0)
foreach(_file IN LISTS _files)
  file(READ "${SRC}/${_file}" _content)
  if(NOT _content MATCHES "${_any}")
    continue()
  endif()
  wexora_source_lines("${_content}" _lines)
  set(_line_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _line_number "${_line_number} + 1")
    string(REGEX REPLACE "//.*$" "" _code "${_line}")
    if(NOT _code MATCHES "${_any}")
      continue()
    endif()
    set(_index 0)
    while(_index LESS _rule_items)
      list(GET _rules ${_index} _pattern)
      math(EXPR _reason_index "${_index} + 1")
      list(GET _rules ${_reason_index} _reason)
      math(EXPR _index "${_index} + 2")
      if(NOT _code MATCHES "${_pattern}")
        continue()
      endif()
      # QCoro's awaitable wrappers carry the blocking calls' names but suspend instead.
      if(_reason STREQUAL "a blocking wait for I/O" AND _code MATCHES "qCoro[ \t]*\\(")
        continue()
      endif()
      # The application's own loop.
      if(_file STREQUAL "app/main.cpp" AND _code MATCHES "(QApplication|QCoreApplication|QGuiApplication)::exec[ \t]*\\(")
        continue()
      endif()
      message("${SRC}/${_file}:${_line_number}: ${_reason}")
      math(EXPR _violations "${_violations} + 1")
    endwhile()
  endforeach()
endforeach()

if(_violations GREATER 0)
  message(FATAL_ERROR "event loops: ${_violations} violation(s)")
endif()
message(STATUS "event loops: no code runs a loop of its own")
