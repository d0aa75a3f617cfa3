# Installs the build tree BUILD_DIR into a fresh PREFIX and runs what was
# installed: each deliverable must be found by name by the installed
# tovlex-run, tovlex-run and the deliverables must bind the installed libmx
# and libmex, and a run must print what the build tree's tovlex-run prints.
# Arguments: -DBUILD_DIR= -DPREFIX= -DBUILDS=<deliverable names, comma-separated>
# -DRUN=<the build tree's tovlex-run>.
function(check result what)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result})")
  endif()
endfunction()

string(REPLACE "," ";" BUILDS "${BUILDS}")
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result
                OUTPUT_QUIET)
check("${result}" "cmake --install")
file(REAL_PATH ${PREFIX}/lib prefix_lib)

set(installed ${PREFIX}/bin/tovlex-run)
foreach(name IN LISTS BUILDS)
  list(APPEND installed ${PREFIX}/bin/deliverables/${name}.mexa64)
  execute_process(COMMAND ${PREFIX}/bin/tovlex-run --block ${name} --describe RESULT_VARIABLE result
                  OUTPUT_QUIET)
  check("${result}" "installed tovlex-run --block ${name} --describe")
endforeach()

# Each installed file binds the runtime libraries of the prefix.
foreach(file IN LISTS installed)
  execute_process(COMMAND ldd ${file} RESULT_VARIABLE result OUTPUT_VARIABLE bound)
  check("${result}" "ldd ${file}")
  foreach(lib IN ITEMS libmx.so libmex.so)
    if(NOT bound MATCHES "${lib} => ([^ \n]+)")
      message(FATAL_ERROR "${file} does not bind ${lib}:\n${bound}")
    endif()
    file(REAL_PATH ${CMAKE_MATCH_1} found)
    if(NOT found STREQUAL "${prefix_lib}/${lib}")
      message(FATAL_ERROR "${file} binds ${found}, not ${prefix_lib}/${lib}")
    endif()
  endforeach()
endforeach()

set(args --block tovlex_pclass_12800_sf --signal seconds=0.2 --reports-only)
execute_process(COMMAND ${PREFIX}/bin/tovlex-run ${args} RESULT_VARIABLE result OUTPUT_VARIABLE installed_rows)
check("${result}" "installed tovlex-run")
execute_process(COMMAND ${RUN} ${args} RESULT_VARIABLE result OUTPUT_VARIABLE built_rows)
check("${result}" "tovlex-run")
if(NOT installed_rows STREQUAL built_rows OR NOT installed_rows MATCHES "report_strobe\n[0-9]")
  message(FATAL_ERROR "the installed tovlex-run printed\n${installed_rows}\nthe build tree's\n${built_rows}")
endif()
file(REMOVE_RECURSE ${PREFIX})
