# Run by CTest: cmake -DTHRIFT=<compiler> -DROOT=<project root> -P ThriftBoundReadersTest.cmake
# The reader patch (cmake/ThriftBoundReaders.cmake) over the compiler's C++ of
# tests/fixtures/thrift/Shelf.thrift, whose reader fills a list, a set and a map: it bounds all
# three where the generator puts them (the sources, a header, or the .tcc files of templated
# readers), and stops the build when a reader it cannot bound is there, whatever reads the
# container and whatever the call that reads it is named.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/ScriptTest.cmake")
script_test_work(thrift-bound-readers)
set(failures)

# check(case options file from to expected): generates the fixture with the compiler's `options`,
# replaces the regular expression `from` by `to` in `file` (a reader or a call named otherwise;
# "MOVE" moves the whole file's code to the end of the header of the same name), runs the patch,
# and expects either "bounded" (three calls, the header included) or the patch's failure, which
# names the 3 containers and how many it bounded.
function(check case options file from to expected)
  set(dir "${work}/${case}")
  set(idl "${ROOT}/tests/fixtures/thrift/Shelf.thrift")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${THRIFT}" --gen "${options}" -out "${dir}" "${idl}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${dir}/${file}" code)
  if("${from}" STREQUAL "MOVE")
    get_filename_component(stem "${file}" NAME_WE)
    file(APPEND "${dir}/${stem}.h" "${code}")
    file(WRITE "${dir}/${file}" "")
    set(file "${stem}.h")
  else()
    string(REGEX REPLACE "${from}" "${to}" code "${code}")
    file(WRITE "${dir}/${file}" "${code}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DDIR=${dir}" "-DCOMPILER=${THRIFT}" "-DIDL=${idl}"
    -DHEADER=bounds.h -DFUNCTION=bound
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
  elseif(NOT output MATCHES "3[ \n]+containers[ \n]+read,[ \n]+0[ \n]+bounded|fill[ \n]+3[ \n]+containers,[ \n]+[0-2][ \n]+bounded")
    list(APPEND failures "${case}: the patch failed for another reason: ${output}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(reader "iprot->read(List|Set|Map)Begin")
check(readers cpp:no_skeleton Shelf_types.cpp "${reader}" "iprot->read\\1Begin" bounded)
check(templated-readers cpp:no_skeleton,templates Shelf_types.tcc "${reader}" "iprot->read\\1Begin" bounded)
check(readers-in-a-header cpp:no_skeleton Shelf_types.cpp MOVE "" bounded)
check(a-reader-named-otherwise cpp:no_skeleton Shelf_types.cpp "${reader}" "reader->read\\1Begin" fails)
check(a-templated-reader-named-otherwise cpp:no_skeleton,templates Shelf_types.tcc "${reader}" "in->read\\1Begin" fails)
check(a-call-named-otherwise cpp:no_skeleton Shelf_types.cpp "readListBegin" "readListHeader" fails)
check(a-templated-call-named-otherwise cpp:no_skeleton,templates Shelf_types.tcc "readMapBegin" "readMapHead" fails)
check(every-call-named-otherwise cpp:no_skeleton Shelf_types.cpp "read(List|Set|Map)Begin" "read\\1Header" fails)

file(REMOVE_RECURSE "${work}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
