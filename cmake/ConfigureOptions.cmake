# Configures the tree once for each combination of the build options other
# than the default one, each into a fresh folder under WORK_DIR, and fails
# with the configure output when one of them does not configure. Run by
# ctest as build_options.configure:
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<folder> -DGENERATOR=<generator> -P ConfigureOptions.cmake
foreach(var SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ConfigureOptions.cmake needs -D${var}=...")
  endif()
endforeach()

set(combinations
  "tests-off|-DTOLM_BUILD_TESTS=OFF"
  "ui-off|-DTOLM_BUILD_UI=OFF"
  "tests-off-ui-off|-DTOLM_BUILD_TESTS=OFF,-DTOLM_BUILD_UI=OFF")

set(failed "")
foreach(combination IN LISTS combinations)
  string(REPLACE "|" ";" parts "${combination}")
  list(POP_FRONT parts name)
  string(REPLACE "," ";" options "${parts}")
  set(folder "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${folder}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${folder}" -G "${GENERATOR}" ${options}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  file(REMOVE_RECURSE "${folder}")
  if(result EQUAL 0)
    message(STATUS "${name}: configures")
  else()
    message("${name} (${options}) does not configure:\n${output}")
    list(APPEND failed ${name})
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
if(failed)
  message(FATAL_ERROR "Build options that do not configure: ${failed}")
endif()
