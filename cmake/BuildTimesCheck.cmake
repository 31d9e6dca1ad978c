# Runs scripts/build-times.sh on a build folder whose .ninja_log holds many
# steps with long names (more than a pipe holds of the sorted list, as a
# whole build's log does) and fails unless it prints its figures and exits
# 0. Run by ctest as build_times.exit_code:
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<folder> -P BuildTimesCheck.cmake
foreach(var SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BuildTimesCheck.cmake needs -D${var}=...")
  endif()
endforeach()

set(steps 1000)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
string(REPEAT "Folder/" 24 deep)
set(log "# ninja log v5\n")
foreach(i RANGE 1 ${steps})
  math(EXPR stop "${i} * 100")
  string(APPEND log "0\t${stop}\t0\tClient/${deep}CMakeFiles/step_${i}.dir/unit_${i}.cpp.o\t0\n")
endforeach()
file(WRITE "${WORK_DIR}/.ninja_log" "${log}")

execute_process(
  COMMAND bash "${SOURCE_DIR}/scripts/build-times.sh" "${WORK_DIR}" 3
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "build-times.sh exited ${result} after:\n${output}${errors}")
endif()
foreach(expected "steps: ${steps}\n" "slowest 3 steps (s):\n" "    100.0  Client/${deep}CMakeFiles/step_1000.dir/unit_1000.cpp.o\n"
                 "step_998.dir/unit_998.cpp.o\n")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "build-times.sh did not print \"${expected}\":\n${output}")
  endif()
endforeach()
string(FIND "${output}" "step_997.dir" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "build-times.sh printed more than the 3 slowest steps:\n${output}")
endif()
message(STATUS "build-times.sh printed its figures and exited 0")
