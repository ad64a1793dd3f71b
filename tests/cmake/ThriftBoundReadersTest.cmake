# Run by CTest: cmake -DTHRIFT=<compiler> -DROOT=<project root> -P ThriftBoundReadersTest.cmake
# The reader patch (cmake/ThriftBoundReaders.cmake) over the compiler's C++ of
# tests/fixtures/thrift/Shelf.thrift, whose reader fills a list, a set and a map: it bounds all
# three where the generator puts them (the sources, or the .tcc files of templated readers), and
# stops the build when a reader it cannot bound is there, whatever reads the container.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/ScriptTest.cmake")
script_test_work(thrift-bound-readers)
set(failures)

# check(case options file reader expected): generates the fixture with the compiler's `options`,
# has `reader` (in place of "iprot") read the containers in `file`, runs the patch, and expects
# either "bounded" (three calls, the header included) or the patch's failure.
macro(check case options file reader expected)
  set(dir "${work}/${case}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${THRIFT}" --gen "${options}" -out "${dir}" "${ROOT}/tests/fixtures/thrift/Shelf.thrift"
    COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${dir}/${file}" code)
  string(REGEX REPLACE "iprot->read(List|Set|Map)Begin" "${reader}->read\\1Begin" code "${code}")
  file(WRITE "${dir}/${file}" "${code}")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DDIR=${dir}" -DHEADER=bounds.h -DFUNCTION=bound
    -P "${ROOT}/cmake/ThriftBoundReaders.cmake" RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(READ "${dir}/${file}" code)
  string(REGEX MATCHALL "bound\\(iprot, " bounds "${code}")
  list(LENGTH bounds found)
  if("${expected}" STREQUAL "bounded")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${case}: the patch failed: ${output}")
    elseif(NOT found EQUAL 3 OR NOT code MATCHES "^#include \"bounds.h\"\n")
      list(APPEND failures "${case}: ${found} of the 3 containers bounded in ${file}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failures "${case}: the patch let a reader it did not bound through")
  elseif(NOT output MATCHES "3 containers read, 0 bounded")
    list(APPEND failures "${case}: the patch failed for another reason: ${output}")
  endif()
endmacro()

check(readers cpp:no_skeleton Shelf_types.cpp iprot bounded)
check(templated-readers cpp:no_skeleton,templates Shelf_types.tcc iprot bounded)
check(a-reader-named-otherwise cpp:no_skeleton Shelf_types.cpp reader fails)
check(a-templated-reader-named-otherwise cpp:no_skeleton,templates Shelf_types.tcc in fails)

file(REMOVE_RECURSE "${work}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
