# Configure-time checks of the layering that the link lines rely on. Each stops the configure
# step with the offending lines.

# tvapp_forbid_includes(ROOT root DIR dir [EXCLUDE dir...] HEADER prefix WHY text)
# No .h/.c/.cpp file below ROOT/DIR (less the EXCLUDE folders) may include a header whose path
# starts with `prefix`.
function(tvapp_forbid_includes)
  cmake_parse_arguments(F "" "ROOT;DIR;HEADER;WHY" "EXCLUDE" ${ARGN})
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
  if(offending)
    list(JOIN offending "\n" text)
    message(FATAL_ERROR "${F_WHY}:\n${text}")
  endif()
endfunction()

function(tvapp_check_includes root)
  tvapp_forbid_includes(ROOT ${root} DIR platform HEADER "src/"
    WHY "platform/ knows nothing of the application: no file there may include from src/")
  tvapp_forbid_includes(ROOT ${root} DIR src/common EXCLUDE src/common/ext HEADER "platform/ui/"
    WHY "the common layer links no UI (so users of the HTTP and JSON code link no Cairo or Pango): \
code that includes platform/ui belongs in src/common/ext (layer common_ext)")
endfunction()
