# Copies the tree's small scenarios into a fresh directory, the last argument:
#   cmake -DSOURCE=TREE -P write_scenario_seeds.cmake DIRECTORY
math(EXPR _last "${CMAKE_ARGC} - 1")
set(OUT "${CMAKE_ARGV${_last}}")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(GLOB _scenarios "${SOURCE}/scenarios/*.json" "${SOURCE}/tests/lab/scenarios/*.json"
  "${SOURCE}/tests/wine/*.json" "${SOURCE}/bench/scenarios/soak*.json")
set(_n 0)
foreach(_s IN LISTS _scenarios)
  get_filename_component(_dir "${_s}" DIRECTORY)
  get_filename_component(_dir "${_dir}" NAME)
  get_filename_component(_name "${_s}" NAME)
  configure_file("${_s}" "${OUT}/${_dir}_${_name}" COPYONLY)
  math(EXPR _n "${_n} + 1")
endforeach()
message(STATUS "${_n} seeds in ${OUT}")
