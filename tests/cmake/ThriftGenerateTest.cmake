# Run by CTest: cmake -DTHRIFT=<compiler> -DROOT=<project root> -P ThriftGenerateTest.cmake
# Generating the C++ of tests/fixtures/thrift/Shelf.thrift (cmake/ThriftGenerate.cmake) rewrites
# only the files whose content changed: the same IDL again leaves every file as it was, its time
# too, so a second configure builds nothing; an IDL whose constant changed rewrites the
# constants alone. Files are dated 1970 between the runs, so a rewrite shows whatever the clock.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/ScriptTest.cmake")
script_test_work(thrift-generate)
set(out "${work}/out")
set(failures)

macro(generate idl)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DCOMPILER=${THRIFT}" "-DIDL=${idl}" "-DOUT=${out}"
    -DHEADER=bounds.h -DFUNCTION=bound -P "${ROOT}/cmake/ThriftGenerate.cmake"
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT rc EQUAL 0)
    list(APPEND failures "generating ${idl} failed: ${output}")
  endif()
endmacro()

# Fails the step when `name` is (or is not, `dated` FALSE) still dated 1970.
macro(expect_dated step name dated)
  file(TIMESTAMP "${out}/${name}" seconds "%s" UTC)
  if(${dated} AND NOT seconds STREQUAL "0")
    list(APPEND failures "${step}: ${name} was written again")
  elseif(NOT ${dated} AND seconds STREQUAL "0")
    list(APPEND failures "${step}: ${name} was not written")
  endif()
endmacro()

set(files Shelf_constants.cpp Shelf_constants.h Shelf_types.cpp Shelf_types.h)
macro(date_every_file_1970)
  set(paths)
  foreach(name IN LISTS files)
    list(APPEND paths "${out}/${name}")
  endforeach()
  execute_process(COMMAND touch -d @0 ${paths} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "touch could not date the generated files")
  endif()
endmacro()

file(MAKE_DIRECTORY "${work}/changed")
set(idl "${ROOT}/tests/fixtures/thrift/Shelf.thrift")

# First run: every file, the readers bounded in the scratch folder before the copy.
generate("${idl}")
foreach(name IN LISTS files)
  if(NOT EXISTS "${out}/${name}")
    list(APPEND failures "first run: ${name} was not made")
  endif()
endforeach()
if(EXISTS "${out}/Shelf_types.cpp")
  file(READ "${out}/Shelf_types.cpp" code)
  string(REGEX MATCHALL "bound\\(iprot, " bounds "${code}")
  list(LENGTH bounds found)
  if(NOT found EQUAL 3)
    list(APPEND failures "first run: ${found} of the 3 containers bounded")
  endif()
endif()
if(EXISTS "${out}.scratch")
  list(APPEND failures "first run: the scratch folder was left behind")
endif()

if(NOT failures)
  # The same IDL again: nothing is written.
  date_every_file_1970()
  generate("${idl}")
  foreach(name IN LISTS files)
    expect_dated("the same IDL again" ${name} TRUE)
  endforeach()

  # A constant changed: the constants' source alone is written.
  file(READ "${idl}" text)
  string(REPLACE "kShelfSize = 8" "kShelfSize = 9" text "${text}")
  file(WRITE "${work}/changed/Shelf.thrift" "${text}")
  generate("${work}/changed/Shelf.thrift")
  expect_dated("a changed constant" Shelf_constants.cpp FALSE)
  foreach(name Shelf_constants.h Shelf_types.cpp Shelf_types.h)
    expect_dated("a changed constant" ${name} TRUE)
  endforeach()
  file(READ "${out}/Shelf_constants.cpp" code)
  if(NOT code MATCHES "kShelfSize = 9")
    list(APPEND failures "a changed constant: Shelf_constants.cpp does not hold the new value")
  endif()
endif()

file(REMOVE_RECURSE "${work}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
