# Runs the pxldump program: a truncated stream gives what was decoded, the error line and exit
# status 2; --ops, --help and usage errors behave as documented.
function(run expected_status)
  execute_process(COMMAND ${PXLDUMP} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "pxldump ${ARGN}: exit status ${status}, expected ${expected_status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_in text wanted)
  string(FIND "${text}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing \"${wanted}\" in:\n${text}")
  endif()
endfunction()

run(2 ${FIXTURES}/truncated.pxl)
expect_in("${out}" "       0 UEL\n")
expect_in("${out}" " PJL @PJL COMMENT truncated fixture\n")
expect_in("${out}" " OP BeginSession\n")
expect_in("${out}" " OP BeginPage\n")
if(NOT out MATCHES "OP BeginPage\n.*error at offset 133: truncated sint16_xy\n$")
  message(FATAL_ERROR "the listing does not end with the error line:\n${out}")
endif()

run(2 --ops ${FIXTURES}/truncated.pxl)
if(NOT out STREQUAL "BeginSession\nOpenDataSource\nBeginPage\nerror at offset 133: truncated sint16_xy\n")
  message(FATAL_ERROR "--ops printed:\n${out}")
endif()

run(0 --help)
expect_in("${out}" "error at offset N: <what>")
expect_in("${out}" "Exit status: 0 decoded, 2 malformed input, 1 usage or I/O error.")

run(1)
run(1 --bogus ${FIXTURES}/truncated.pxl)
run(1 ${FIXTURES}/no-such-file.pxl)
