# Shared by the CTest scripts of this folder (cmake -DTHRIFT=<compiler> -DROOT=<project root> -P
# <name>Test.cmake): stops at once when either setting is missing, and sets `work` to a new folder
# name under the temporary folder, "<prefix>-<random tag>", which the script removes at its end.
foreach(var THRIFT ROOT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${CMAKE_SCRIPT_MODE_FILE} needs -D${var}=...")
  endif()
endforeach()

macro(script_test_work prefix)
  set(tmp "$ENV{TMPDIR}")
  if(NOT tmp)
    set(tmp "/tmp")
  endif()
  string(RANDOM LENGTH 10 tag)
  set(work "${tmp}/${prefix}-${tag}")
endmacro()
