# restool set-version on a module whose CompanyName the system's code page cannot hold: restool
# edits the version block tree in UTF-16, so the value it was not asked to change keeps its exact
# text, and the one it was asked to change is set.
# -D RUNNER=<emulator or empty> -D RESTOOL=<path> -D FIXTURE=<module> -D WORK=<scratch folder>
include("${CMAKE_CURRENT_LIST_DIR}/../engine/fixture-copy.cmake")

function(version_json out)
  execute_process(COMMAND ${runner} "${RESTOOL}" version "${copy}" --json RESULT_VARIABLE rc OUTPUT_VARIABLE json
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "restool version failed: ${err}")
  endif()
  set(${out} "${json}" PARENT_SCOPE)
endfunction()

function(value_of json key out)
  if(NOT json MATCHES "\"key\":\"${key}\",\"value\":\"([^\"]*)\"")
    message(FATAL_ERROR "no ${key} in: ${json}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

version_json(before)
value_of("${before}" CompanyName company_before)
if(NOT company_before STREQUAL "株式会社テスト")
  message(FATAL_ERROR "the fixture's CompanyName reads \"${company_before}\"")
endif()
execute_process(COMMAND ${runner} "${RESTOOL}" set-version "${copy}" Comments changed RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "restool set-version failed: ${err}")
endif()
version_json(after)
value_of("${after}" CompanyName company_after)
value_of("${after}" Comments comments_after)
if(NOT company_after STREQUAL company_before)
  message(FATAL_ERROR "CompanyName changed from \"${company_before}\" to \"${company_after}\"")
endif()
if(NOT comments_after STREQUAL "changed")
  message(FATAL_ERROR "Comments reads \"${comments_after}\" after the change")
endif()
file(REMOVE_RECURSE "${WORK}")
