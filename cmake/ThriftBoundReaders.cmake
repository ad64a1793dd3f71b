# Run as a script (cmake -DDIR=... -DHEADER=... -DFUNCTION=... -P ThriftBoundReaders.cmake) on
# the C++ the Thrift compiler has just generated into DIR: in every reader, right after a list's,
# set's or map's count is read and before the container is resized or filled, it puts
#   FUNCTION(iprot, container, count);
# and includes HEADER (repository-rooted) where it did. The compiler offers no hook there, and
# the count alone says nothing of what the elements take in memory. Every container a reader
# fills must get its call: each read(List|Set|Map)Begin( in the generated sources, headers and
# .tcc files is counted whatever reads it, and if the code's shape is not the one matched here
# (another reader's name, another layout) the build stops rather than leave one unbounded.
foreach(var DIR HEADER FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ThriftBoundReaders.cmake needs -D${var}=...")
  endif()
endforeach()

# <indent><container>.clear();
# <indent>uint32_t _sizeN;
# <indent>::apache::thrift::protocol::TType _etypeM;   (a map has two)
# <indent>xfer += iprot->read{List,Set,Map}Begin(..., _sizeN);
set(fill "\n([ ]*)([^\n]+)\\.clear\\(\\);\n([ ]*uint32_t (_size[0-9]+);\n([^\n]*::TType [^\n]*\n)+[ ]*xfer \\+= iprot->read(List|Set|Map)Begin\\([^\n]*, _size[0-9]+\\);\n)")

file(GLOB sources "${DIR}/*.cpp" "${DIR}/*.h" "${DIR}/*.tcc")
foreach(source IN LISTS sources)
  file(READ "${source}" code)
  string(REGEX MATCHALL "read(List|Set|Map)Begin\\(" begins "${code}")
  list(LENGTH begins expected)
  if(expected EQUAL 0)
    continue()
  endif()
  string(REGEX REPLACE "${fill}" "\n\\1\\2.clear();\n\\3\\1${FUNCTION}(iprot, \\2, \\4);\n" code "${code}")
  string(REGEX MATCHALL "${FUNCTION}\\(iprot, " bounds "${code}")
  list(LENGTH bounds found)
  if(NOT found EQUAL expected)
    message(FATAL_ERROR "${source}: ${expected} containers read, ${found} bounded: the generated readers "
      "no longer have the shape cmake/ThriftBoundReaders.cmake knows")
  endif()
  file(WRITE "${source}" "#include \"${HEADER}\"\n${code}")
endforeach()
