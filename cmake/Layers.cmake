# Layer and test helpers. Paths are taken from this project's own source folder, never from
# CMAKE_SOURCE_DIR, so that the project builds the same way on its own, through
# add_subdirectory() in another project, and as an installed package.

get_filename_component(TVAPP_ROOT "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)

# Installed headers keep their repository-rooted paths below include/tvapp, so that
# #include "platform/foundation/Value.h" works the same in and out of the tree.
set(TVAPP_INSTALL_INCLUDE_DIR "include/tvapp")

# Every layer built here, in the order declared; the install rules export them all.
set_property(GLOBAL PROPERTY TVAPP_LAYERS "")

# tvapp_sources(OUT DIRS dir... [EXCLUDE dir...] PATTERNS glob...)
# Every file matching PATTERNS below the given folders (relative to the project root), less
# those below an EXCLUDE folder.
function(tvapp_sources out)
  cmake_parse_arguments(S "" "" "DIRS;EXCLUDE;PATTERNS" ${ARGN})
  set(found_all)
  foreach(d IN LISTS S_DIRS)
    set(globs)
    foreach(p IN LISTS S_PATTERNS)
      list(APPEND globs "${TVAPP_ROOT}/${d}/${p}")
    endforeach()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${globs})
    list(APPEND found_all ${found})
  endforeach()
  set(kept)
  foreach(f IN LISTS found_all)
    set(excluded FALSE)
    foreach(x IN LISTS S_EXCLUDE)
      set(prefix "${TVAPP_ROOT}/${x}")
      cmake_path(IS_PREFIX prefix "${f}" NORMALIZE under)
      if(under)
        set(excluded TRUE)
      endif()
    endforeach()
    if(NOT excluded)
      list(APPEND kept "${f}")
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# tvapp_layer(NAME DIRS dir... [EXCLUDE dir...] DEPS target...)
# A static library of every .cpp below the given folders, exported as tvapp::NAME. A layer with
# no sources yet becomes an interface library so that later layers can still link it. Its
# headers are installed with it.
function(tvapp_layer name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  tvapp_sources(srcs DIRS ${L_DIRS} EXCLUDE ${L_EXCLUDE} PATTERNS *.cpp *.c)
  tvapp_sources(headers DIRS ${L_DIRS} EXCLUDE ${L_EXCLUDE} PATTERNS *.h)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    # Installed next to other libraries: libtvapp_common.a, not libcommon.a.
    set_target_properties(${name} PROPERTIES OUTPUT_NAME tvapp_${name})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope}
    $<BUILD_INTERFACE:${TVAPP_ROOT}>
    $<INSTALL_INTERFACE:${TVAPP_INSTALL_INCLUDE_DIR}>)
  target_link_libraries(${name} ${scope} ${L_DEPS})
  target_compile_features(${name} ${scope} cxx_std_20)
  # The header set keeps each header's path from the project root when installed.
  target_sources(${name} ${scope} FILE_SET HEADERS BASE_DIRS ${TVAPP_ROOT} FILES ${headers})
  add_library(tvapp::${name} ALIAS ${name})
  set_property(GLOBAL APPEND PROPERTY TVAPP_LAYERS ${name})
endfunction()

# tvapp_test_code_flags(TARGET): TVAPP_TEST_CODE_FLAGS on a target of test code only.
function(tvapp_test_code_flags target)
  separate_arguments(flags UNIX_COMMAND "${TVAPP_TEST_CODE_FLAGS}")
  target_compile_options(${target} PRIVATE ${flags})
endfunction()

# tvapp_test(NAME DIRS dir... [EXCLUDE dir...] DEPS target...)
# The precompiled header's bytes name the build folder, so the compiler cache would see a new
# header in every checkout and compile every test file again. It hashes this checksum in its
# place (CCACHE_PCH_EXTSUM, scripts/lib/build.sh): what decides the header's content is the
# header list and the GoogleTest header (the compiler and the flags are in each file's own
# hash), so every checkout of the tree shares the cached test objects.
function(tvapp_pch_checksum name headers)
  find_file(gtest_header gtest/gtest.h PATHS ${GTEST_INCLUDE_DIRS} NO_CACHE)
  set(gtest_sum "none")
  if(gtest_header)
    file(SHA256 "${gtest_header}" gtest_sum)
  endif()
  string(SHA256 sum "${headers} ${gtest_sum}")
  foreach(ext pch gch)
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.${ext}.sum"
      CONTENT "${sum}\n")
  endforeach()
endfunction()

# One GoogleTest executable over every .cpp below the given test folders, registered with CTest
# with the executable's name as label (ctest -L test_common): each test in a process of its own,
# and the executable once more whole ("<name>.whole", label "whole"), its tests in one process in
# a shuffled order, so a test that leans on what another left (or leaves what breaks another)
# fails though it passes alone. GoogleTest prints the order's seed; --gtest_random_seed=<seed>
# runs that order again. scripts/test (and so CI) runs the whole ones; a ctest selection runs
# tests alone. A folder with no test files yet gives no executable.
function(tvapp_test name)
  cmake_parse_arguments(T "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  tvapp_sources(srcs DIRS ${T_DIRS} EXCLUDE ${T_EXCLUDE} PATTERNS *.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  add_dependencies(tvapp_tests ${name})
  # Test files each keep their own file-local fixtures with common names: never batched.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${T_DEPS} test_support GTest::gtest)
  tvapp_test_code_flags(${name})
  # GoogleTest and the standard headers take about half of a test file's compile time; parsed
  # once per executable instead. Only these: the project's own headers stay included by name,
  # so a test file missing one still fails to build.
  set(pch_headers <gtest/gtest.h> <algorithm> <atomic> <chrono> <functional> <map> <memory> <mutex>
    <optional> <set> <string> <thread> <vector>)
  target_precompile_headers(${name} PRIVATE ${pch_headers})
  tvapp_pch_checksum(${name} "${pch_headers}")
  # A test's time-out only ends a hang: a machine busy on every core may take minutes.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${TVAPP_ROOT}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TVAPP_SOURCE_DIR=${TVAPP_ROOT}" TIMEOUT 600 LABELS ${name})
  add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle WORKING_DIRECTORY ${TVAPP_ROOT})
  # The longest test of all: started first (COST), with the time of every test it holds.
  set_tests_properties(${name}.whole PROPERTIES ENVIRONMENT "TVAPP_SOURCE_DIR=${TVAPP_ROOT}" TIMEOUT 1800
    COST 100000 LABELS "${name};whole")
endfunction()
