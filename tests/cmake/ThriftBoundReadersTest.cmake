# Run by CTest: cmake -DTHRIFT=<compiler> -DROOT=<project root> -P ThriftBoundReadersTest.cmake
# The reader patch (cmake/ThriftBoundReaders.cmake) over the compiler's C++ of
# tests/fixtures/thrift/Shelf.thrift, whose readers fill 6 containers: a struct's list, set and
# map (Shelf_types), and in the service (Library) a function's set argument and its list result,
# which the client reads twice (into the result and the pending result). The patch bounds every
# one where the generator puts it (the sources, a header, or the .tcc files of templated
# readers), and stops the build when a reader it cannot bound is there, whatever reads the
# container and whatever the call that reads it is named.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/ScriptTest.cmake")
script_test_work(thrift-bound-readers)
set(failures)

# check(case options file from to expected): generates the fixture with the compiler's `options`,
# replaces the regular expression `from` by `to` in `file` (a reader or a call named otherwise;
# "MOVE" moves the whole file's code to the end of the header of the same name), runs the patch,
# and expects either "bounded" (three calls in `file`, the header included, and six in all) or the
# patch's failure, which names the containers of a file it bounded none of, or the 6 of the IDL
# and how many it bounded.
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
  set(total 0)
  file(GLOB sources "${dir}/*")
  foreach(source IN LISTS sources)
    file(READ "${source}" text)
    string(REGEX MATCHALL "bound\\(iprot, " all "${text}")
    list(LENGTH all n)
    math(EXPR total "${total} + ${n}")
  endforeach()
  if("${expected}" STREQUAL "bounded")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${case}: the patch failed: ${output}")
    elseif(NOT found EQUAL 3 OR NOT code MATCHES "^#include \"bounds.h\"\n")
      list(APPEND failures "${case}: ${found} of the 3 containers bounded in ${file}")
    elseif(NOT total EQUAL 6)
      list(APPEND failures "${case}: ${total} of the 6 containers bounded")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failures "${case}: the patch let a reader it did not bound through")
  elseif(NOT output MATCHES "3[ \n]+containers[ \n]+read,[ \n]+0[ \n]+bounded|fill[ \n]+6[ \n]+containers,[ \n]+[0-5][ \n]+bounded")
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
# The service's readers: a function's argument and, twice, its result.
check(service-readers cpp:no_skeleton Library.cpp "${reader}" "iprot->read\\1Begin" bounded)
check(templated-service-readers cpp:no_skeleton,templates Library.tcc "${reader}" "iprot->read\\1Begin" bounded)
check(service-readers-in-a-header cpp:no_skeleton Library.cpp MOVE "" bounded)
check(a-service-reader-named-otherwise cpp:no_skeleton Library.cpp "${reader}" "reader->read\\1Begin" fails)
check(a-result-call-named-otherwise cpp:no_skeleton Library.cpp "readListBegin" "readListHeader" fails)

file(REMOVE_RECURSE "${work}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
