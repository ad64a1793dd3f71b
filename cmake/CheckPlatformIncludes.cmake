# Configure-time check: the platform stand-ins know nothing of the application, so no file
# under platform/ may include a header from src/. Stops the configure step with the offending
# lines.
function(tvapp_check_platform_includes root)
  file(GLOB_RECURSE files ${root}/platform/*.h ${root}/platform/*.cpp ${root}/platform/*.c)
  set(offending)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]src/")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH rel ${root} ${f})
      string(STRIP "${line}" line)
      list(APPEND offending "  ${rel}: ${line}")
    endforeach()
  endforeach()
  if(offending)
    list(JOIN offending "\n" text)
    message(FATAL_ERROR "platform/ must not include application code from src/:\n${text}")
  endif()
endfunction()
