# Script mode (cmake -P): joins the engine's objects and the static archives of the libraries
# only the engine uses into one relocatable object, then makes local every symbol of it that
# the shared engine does not export, so the processes that link the object see the same
# interface as those that load the library. Weak and unique symbols (inline and template code,
# the same everywhere) stay global so that the final link may merge them with the caller's.
#   -DLINKER= -DNM= -DOBJCOPY= -DINPUTS=file -DEXPORTS_FROM=libsldcengine.so -DOUTPUT=engine.o
# INPUTS is a script setting OBJECTS and ARCHIVES, the lists to join.
foreach(variable LINKER NM OBJCOPY INPUTS EXPORTS_FROM OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "BundleEngine.cmake: ${variable} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

include(${INPUTS})
set(joined ${OUTPUT}.joined.o)
run(${LINKER} -r -o ${joined} ${OBJECTS} --start-group ${ARCHIVES} --end-group)

run(${NM} -D --defined-only --format=just-symbols ${EXPORTS_FROM})
set(kept "${out}")
run(${NM} --defined-only --format=posix ${joined})
string(REGEX MATCHALL "[^\n]+ [VWu] [^\n]*" weak "${out}")
foreach(line ${weak})
  string(REGEX REPLACE " .*" "" name "${line}")
  string(APPEND kept "${name}\n")
endforeach()
file(WRITE ${OUTPUT}.kept.txt "${kept}")

run(${OBJCOPY} --keep-global-symbols=${OUTPUT}.kept.txt ${joined} ${OUTPUT})
file(REMOVE ${joined})
