# A restool command that must be refused, on a copy of a module: a failing exit, an error that
# matches MESSAGE, and the file as it was.
# -D RUNNER=<emulator or empty> -D RESTOOL=<path> -D FIXTURE=<module> -D WORK=<scratch folder>
# -D COMMAND=<restool command> -D ARGS=<arguments after the file, space-separated> -D MESSAGE=<regex>
include("${CMAKE_CURRENT_LIST_DIR}/fixture-copy.cmake")
separate_arguments(args UNIX_COMMAND "${ARGS}")

file(SHA256 "${copy}" hash_before)
execute_process(COMMAND ${runner} "${RESTOOL}" ${COMMAND} "${copy}" ${args} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "restool ${COMMAND} exited 0")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "the error does not match \"${MESSAGE}\": ${err}")
endif()
file(SHA256 "${copy}" hash_after)
if(NOT hash_after STREQUAL hash_before)
  message(FATAL_ERROR "the refused ${COMMAND} changed the file")
endif()
file(REMOVE_RECURSE "${WORK}")
