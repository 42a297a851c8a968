# cmake -DCHECK=<check script> -DCHECK_ARGS=<its -D settings, separated by |>
#       -DEXPECTED=<lines, separated by |> [-DUNMENTIONED=<files, separated by |>] -P expect_refusal.cmake
#
# Runs a check (the layers check, the format check) on a tree with planted faults and passes only when
# the check fails, prints each expected line and names none of the files it must let through.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" CHECK_ARGS "${CHECK_ARGS}")
execute_process(COMMAND ${CMAKE_COMMAND} ${CHECK_ARGS} -P ${CHECK}
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(code EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with planted faults:\n${output}")
endif()
string(REPLACE "|" ";" EXPECTED "${EXPECTED}")
foreach(line IN LISTS EXPECTED)
  string(FIND "\n${output}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not print\n  ${line}\nit printed:\n${output}")
  endif()
endforeach()
string(REPLACE "|" ";" UNMENTIONED "${UNMENTIONED}")
foreach(file IN LISTS UNMENTIONED)
  string(FIND "${output}" "${file} " at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused ${file}, which it must let through:\n${output}")
  endif()
endforeach()
