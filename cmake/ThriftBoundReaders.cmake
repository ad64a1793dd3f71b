# Run as a script (cmake -DDIR=... -DCOMPILER=... -DIDL=... -DHEADER=... -DFUNCTION=... -P
# ThriftBoundReaders.cmake) on the C++ the Thrift compiler has just generated from IDL into DIR:
# in every reader, right after a list's, set's or map's count is read and before the container
# is resized or filled, it puts
#   FUNCTION(iprot, container, count);
# and includes HEADER (repository-rooted) where it did. The compiler offers no hook there, and
# the count alone says nothing of what the elements take in memory.
#
# Every container a reader fills must get its call, whatever the generated code names its calls
# and variables. The number of containers the readers fill is taken from the IDL itself (the
# compiler's JSON description, typedefs resolved): each list, set and map in a struct's,
# union's or exception's field, in a service function's arguments, and twice in a function's
# result (the client reads it into the result and the pending result). The bounded calls
# written into DIR must come to exactly that number, and in each file they must match the
# read(List|Set|Map)Begin( calls there; otherwise the build stops rather than leave a container
# unbounded.
foreach(var DIR COMPILER IDL HEADER FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ThriftBoundReaders.cmake needs -D${var}=...")
  endif()
endforeach()

# The containers a value of `type` (a JSON type object) holds, itself included.
function(thrift_containers_in_type json out)
  string(JSON kind ERROR_VARIABLE missing GET "${json}" typeId)
  set(n 0)
  if(kind STREQUAL "list" OR kind STREQUAL "set")
    set(n 1)
    set(parts elemType)
  elseif(kind STREQUAL "map")
    set(n 1)
    set(parts keyType valueType)
  else()
    set(parts)
  endif()
  foreach(part IN LISTS parts)
    string(JSON inner ERROR_VARIABLE missing GET "${json}" ${part})
    if(NOT missing)
      thrift_containers_in_type("${inner}" more)
      math(EXPR n "${n} + ${more}")
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# A field's or argument's type: its "type" object, or for a plain type the field itself (it
# carries the "typeId").
function(thrift_containers_in_field json out)
  string(JSON type ERROR_VARIABLE missing GET "${json}" type)
  if(missing)
    set(type "${json}")
  endif()
  thrift_containers_in_type("${type}" n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# The containers in the fields of every element of the array `array_key` of `json`, each
# element's fields under `fields_key`.
function(thrift_containers_in_fields json array_key fields_key out)
  set(total 0)
  string(JSON count ERROR_VARIABLE missing LENGTH "${json}" ${array_key})
  if(missing OR count EQUAL 0)
    set(${out} 0 PARENT_SCOPE)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON fields_count LENGTH "${json}" ${array_key} ${i} ${fields_key})
    if(fields_count EQUAL 0)
      continue()
    endif()
    math(EXPR last_field "${fields_count} - 1")
    foreach(f RANGE ${last_field})
      string(JSON field GET "${json}" ${array_key} ${i} ${fields_key} ${f})
      thrift_containers_in_field("${field}" n)
      math(EXPR total "${total} + ${n}")
    endforeach()
  endforeach()
  set(${out} ${total} PARENT_SCOPE)
endfunction()

# The containers the generated readers of the IDL fill.
function(thrift_containers_read idl out)
  set(json_dir "${DIR}.json")
  file(REMOVE_RECURSE "${json_dir}")
  file(MAKE_DIRECTORY "${json_dir}")
  execute_process(COMMAND "${COMPILER}" --gen json -out "${json_dir}" "${idl}" COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(name "${idl}" NAME_WE)
  file(READ "${json_dir}/${name}.json" json)
  file(REMOVE_RECURSE "${json_dir}")

  thrift_containers_in_fields("${json}" structs fields total)
  string(JSON services LENGTH "${json}" services)
  if(services GREATER 0)
    math(EXPR last_service "${services} - 1")
    foreach(s RANGE ${last_service})
      string(JSON service GET "${json}" services ${s})
      thrift_containers_in_fields("${service}" functions arguments arguments)
      math(EXPR total "${total} + ${arguments}")
      string(JSON functions LENGTH "${service}" functions)
      if(functions EQUAL 0)
        continue()
      endif()
      math(EXPR last_function "${functions} - 1")
      foreach(f RANGE ${last_function})
        string(JSON oneway GET "${service}" functions ${f} oneway)
        string(JSON returned ERROR_VARIABLE plain GET "${service}" functions ${f} returnType)
        if(plain)
          string(JSON returned_kind GET "${service}" functions ${f} returnTypeId)
          set(returned "{\"typeId\": \"${returned_kind}\"}")
        endif()
        thrift_containers_in_type("${returned}" n)
        if(NOT oneway)
          math(EXPR total "${total} + 2 * ${n}")
        endif()
      endforeach()
    endforeach()
  endif()
  set(${out} ${total} PARENT_SCOPE)
endfunction()

# <indent><container>.clear();
# <indent>uint32_t _sizeN;
# <indent>::apache::thrift::protocol::TType _etypeM;   (a map has two)
# <indent>xfer += iprot->read{List,Set,Map}Begin(..., _sizeN);
set(fill "\n([ ]*)([^\n]+)\\.clear\\(\\);\n([ ]*uint32_t (_size[0-9]+);\n([^\n]*::TType [^\n]*\n)+[ ]*xfer \\+= iprot->read(List|Set|Map)Begin\\([^\n]*, _size[0-9]+\\);\n)")

thrift_containers_read("${IDL}" declared)
set(bounded_total 0)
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
  math(EXPR bounded_total "${bounded_total} + ${found}")
  file(WRITE "${source}" "#include \"${HEADER}\"\n${code}")
endforeach()
if(NOT bounded_total EQUAL declared)
  message(FATAL_ERROR "${IDL}: its readers fill ${declared} containers, ${bounded_total} bounded: the generated "
    "readers no longer have the shape cmake/ThriftBoundReaders.cmake knows")
endif()
