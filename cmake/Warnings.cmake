# Compiler warnings and sanitizers for every target of this project (directory scope, so a
# project that adds this one as a subdirectory keeps its own flags).

add_compile_options(-Wall -Wextra)
if(TVAPP_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12 reports -Wrestrict false positives inside libstdc++'s std::string when it inlines
# `"text" + std::move(s)` at -O2 and above (GCC bug 105329). Only that
# compiler and only optimising builds lose the warning; Debug builds keep it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
endif()

# Clang checks the lock annotations of platform/foundation/Mutex.h. Its builds (the sanitizer
# and fuzz builds) link with lld where it is installed: the sanitizer test executables in a
# third of the default linker's time.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wthread-safety>)
  find_program(TVAPP_LLD ld.lld)
  if(TVAPP_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# TVAPP_SANITIZE: OFF; ON or address (AddressSanitizer with UndefinedBehaviorSanitizer);
# thread (ThreadSanitizer, which cannot be combined with AddressSanitizer).
string(TOLOWER "${TVAPP_SANITIZE}" tvapp_sanitize)
if(tvapp_sanitize MATCHES "^(on|address|true|yes|1)$")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(tvapp_sanitize STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT tvapp_sanitize MATCHES "^(off|false|no|0|)$")
  message(FATAL_ERROR "TVAPP_SANITIZE=${TVAPP_SANITIZE}: use OFF, ON, address or thread")
endif()

if(TVAPP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TVAPP_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Every sanitizer finding ends the run, so a fuzz run that finds one fails.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
