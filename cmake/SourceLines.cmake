# What the source checkers (layering, event loops) and their fixture test share: the folder argument, and
# reading text as a CMake list of lines.

# Fails unless SRC names a folder, and makes it absolute; `checker` starts the messages.
macro(wexora_require_source_folder checker)
  if(NOT SRC)
    message(FATAL_ERROR "${checker}: pass -DSRC=<source folder>")
  endif()
  get_filename_component(SRC "${SRC}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${SRC}")
    message(FATAL_ERROR "${checker}: ${SRC} is not a folder")
  endif()
endmacro()

# One list element per line of `text`. The characters CMake lists treat specially (\ ; [ ]) become "_":
# none of them matters to what the checkers look for or compare.
function(wexora_source_lines text out)
  foreach(_char "\\" ";" "[" "]")
    string(REPLACE "${_char}" "_" text "${text}")
  endforeach()
  string(REPLACE "\n" ";" _lines "${text}")
  set(${out} "${_lines}" PARENT_SCOPE)
endfunction()
