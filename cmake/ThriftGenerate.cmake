# Run as a script (cmake -DCOMPILER=... -DIDL=... -DOUT=... [-DHEADER=... -DFUNCTION=...] -P
# ThriftGenerate.cmake): the Thrift compiler's C++ of IDL, with the bound readers written in
# when HEADER and FUNCTION are given (cmake/ThriftBoundReaders.cmake), made in a scratch folder
# beside OUT; only the files whose content differs from OUT's are copied there. An unchanged
# configure or IDL leaves every generated file as it was, so nothing built from them is built
# again.
foreach(var COMPILER IDL OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ThriftGenerate.cmake needs -D${var}=...")
  endif()
endforeach()

set(scratch "${OUT}.scratch")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}" "${OUT}")
execute_process(COMMAND "${COMPILER}" --gen cpp:no_skeleton -out "${scratch}" "${IDL}" COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED HEADER OR DEFINED FUNCTION)
  set(DIR "${scratch}")
  include("${CMAKE_CURRENT_LIST_DIR}/ThriftBoundReaders.cmake")
endif()
file(GLOB made RELATIVE "${scratch}" "${scratch}/*")
foreach(name IN LISTS made)
  file(COPY_FILE "${scratch}/${name}" "${OUT}/${name}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${scratch}")
