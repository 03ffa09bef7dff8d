# cmake -DTRAINEE=program -DLOG=file -DPROFILE=dir -DSTAMP=file -P train.cmake:
# runs the counting copy of quorvel on the log, with LF and with CR LF line
# ends, into fresh counts in PROFILE (counts from an earlier run would add
# up with these), then touches STAMP.
file(REMOVE_RECURSE "${PROFILE}")
file(MAKE_DIRECTORY "${PROFILE}")
set(IN "${LOG}")
set(OUT "${PROFILE}/crlf.log")
include("${CMAKE_CURRENT_LIST_DIR}/crlf.cmake")  # the copy with CR LF line ends
foreach(log "${LOG}" "${PROFILE}/crlf.log")
  execute_process(COMMAND "${TRAINEE}" "${log}" OUTPUT_FILE "${PROFILE}/report.txt"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the counting copy of quorvel failed on ${log}: ${status}")
  endif()
endforeach()
file(REMOVE "${PROFILE}/crlf.log" "${PROFILE}/report.txt")
file(TOUCH "${STAMP}")
