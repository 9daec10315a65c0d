# The page's folder finished: its files copied beside the module (page.js told the
# module's size), and every file's gzip copy, FILE.gz, beside it.
#   cmake -DSOURCE=DIR -DWEB=DIR -DFILES="a;b" -DMODULES="m;n" -P finish_page.cmake
file(SIZE ${WEB}/retrace.wasm WASM_BYTES)
foreach(name ${FILES})
  if(name STREQUAL "page.js")
    configure_file(${SOURCE}/${name} ${WEB}/${name} @ONLY)
  else()
    configure_file(${SOURCE}/${name} ${WEB}/${name} COPYONLY)
  endif()
endforeach()
find_program(GZIP gzip REQUIRED)
file(GLOB stale ${WEB}/*.gz)
if(stale)
  file(REMOVE ${stale})
endif()
set(built)
foreach(module ${MODULES})
  list(APPEND built ${module}.js ${module}.wasm)
endforeach()
foreach(name ${FILES} ${built})
  # -n: no name or time in the copy, so the same page gives the same bytes; written anew,
  # so that the build sees it newer than what it was made from.
  execute_process(COMMAND ${GZIP} -9 -n -c ${WEB}/${name} OUTPUT_FILE ${WEB}/${name}.gz
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${WEB}/${name} failed")
  endif()
endforeach()
