# Configure-time checks of the layering that the link lines rely on. Each stops the configure
# step with the offending lines.

# tvapp_find_includes(OUT ROOT root DIR dir [EXCLUDE dir...] HEADER prefix)
# The lines ("file: #include ...") of the .h/.c/.cpp files below ROOT/DIR (less the EXCLUDE
# folders) that include a header whose path starts with `prefix`.
function(tvapp_find_includes out)
  cmake_parse_arguments(F "" "ROOT;DIR;HEADER" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE files ${F_ROOT}/${F_DIR}/*.h ${F_ROOT}/${F_DIR}/*.cpp ${F_ROOT}/${F_DIR}/*.c)
  set(offending)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${F_ROOT} ${f})
    set(skip FALSE)
    foreach(x IN LISTS F_EXCLUDE)
      string(FIND "${rel}" "${x}/" at)
      if(at EQUAL 0)
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${F_HEADER}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND offending "  ${rel}: ${line}")
    endforeach()
  endforeach()
  set(${out} "${offending}" PARENT_SCOPE)
endfunction()

# platform/ knows nothing of the application: no file there may include from src/.
function(tvapp_check_platform_includes root)
  tvapp_find_includes(offending ROOT ${root} DIR platform HEADER "src/")
  if(offending)
    list(JOIN offending "\n" text)
    message(FATAL_ERROR "platform/ knows nothing of the application: no file there may include from src/:\n${text}")
  endif()
endfunction()

# The common layer is meant to link no UI, so that users of the HTTP and JSON code link no Cairo
# or Pango; code that needs platform/ui belongs in src/common/ext (layer common_ext). Sets OUT
# to platform_ui, with a warning naming the files, while some file of common outside ext still
# includes it, so that the layer links what it includes; empty otherwise.
function(tvapp_common_ui_dependency out root)
  tvapp_find_includes(offending ROOT ${root} DIR src/common EXCLUDE src/common/ext HEADER "platform/ui/")
  if(offending)
    list(JOIN offending "\n" text)
    message(WARNING "common links platform_ui (and so Cairo and Pango) because these files outside "
      "src/common/ext include it; move them to common_ext or behind a seam:\n${text}")
    set(${out} platform_ui PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
