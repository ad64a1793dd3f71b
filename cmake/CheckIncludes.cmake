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

# platform/ knows nothing of the application: no file there may include from src/, nor name
# (or declare) one of its namespaces.
function(tvapp_check_platform_includes root)
  tvapp_find_includes(offending ROOT ${root} DIR platform HEADER "src/")
  if(offending)
    list(JOIN offending "\n" text)
    message(FATAL_ERROR "platform/ knows nothing of the application: no file there may include from src/:\n${text}")
  endif()
  file(GLOB_RECURSE files ${root}/platform/*.h ${root}/platform/*.cpp ${root}/platform/*.c)
  set(src_namespace "(common|app|sns|cloud)")
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines
      REGEX "(^|[^A-Za-z0-9_])${src_namespace}::|namespace[ \t]+${src_namespace}([^A-Za-z0-9_]|$)")
    file(RELATIVE_PATH rel ${root} ${f})
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND offending "  ${rel}: ${line}")
    endforeach()
  endforeach()
  tvapp_fail_on_includes("${offending}" "platform/ knows nothing of the application: no file there may name its namespaces")
endfunction()

# Stops the configure step with `message` and the offending lines, if there are any.
function(tvapp_fail_on_includes offending message)
  if(offending)
    list(JOIN offending "\n" text)
    message(FATAL_ERROR "${message}:\n${text}")
  endif()
endfunction()

# The layers above common look only down: sns knows nothing of the application, and cloud
# nothing of sns or the application.
function(tvapp_check_layer_includes root)
  tvapp_find_includes(offending ROOT ${root} DIR src/sns HEADER "src/app/")
  tvapp_fail_on_includes("${offending}" "src/sns knows nothing of the application: no file there may include from src/app/")
  tvapp_find_includes(offending ROOT ${root} DIR src/cloud HEADER "src/(sns|app)/")
  tvapp_fail_on_includes("${offending}" "src/cloud knows nothing of sns or the application: no file there may include from src/sns/ or src/app/")
endfunction()

# Inside src/app each folder is a module (account, home, live, media, news, report, vod, weather,
# weibo) over core, the base every module may include. A module includes its own files and
# core's; any other include from one folder into another fails the configure step unless the
# edge is listed here, "<module or file below src/app> -> <module or *>".
set(TVAPP_APP_MODULE_EDGES
  # The registry shell: registerApplicationClasses registers every module's classes.
  "core/AppClasses.cpp -> *"
  # media is the modules' shared kit: the record and its files, the players, the list, detail
  # and comment screens, the shared e-mail frame.
  "live -> media" "news -> media" "report -> media" "vod -> media" "weather -> media"
  # The settings' 清除缓存 also sweeps the report media no report refers to (ReportMediaFolder).
  "account/SettingRootViewController.cpp -> report")

function(tvapp_check_app_module_includes root)
  tvapp_find_includes(found ROOT ${root} DIR src/app HEADER "src/app/")
  set(offending)
  foreach(line IN LISTS found)
    string(REGEX MATCH "^  src/app/([^:]+): .*[\"<]src/app/([^/]+)/" matched "${line}")
    set(file "${CMAKE_MATCH_1}")
    set(to "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "/.*" "" from "${file}")
    if(to STREQUAL from OR to STREQUAL "core")
      continue()
    endif()
    set(allowed FALSE)
    foreach(edge "${from} -> ${to}" "${file} -> ${to}" "${file} -> *")
      if(edge IN_LIST TVAPP_APP_MODULE_EDGES)
        set(allowed TRUE)
      endif()
    endforeach()
    if(NOT allowed)
      list(APPEND offending "${line}")
    endif()
  endforeach()
  tvapp_fail_on_includes("${offending}" "a module of src/app includes only its own files and src/app/core (and the edges listed in cmake/CheckIncludes.cmake)")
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
