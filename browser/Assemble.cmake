# cmake -DSOURCE_DIR=<src> -DGENERATED=<dir> -DFAMILY=<chromium|firefox> -DOUT_DIR=<dir> -DZIP=<file>
#       -DPYTHON=<python3>
#       -P Assemble.cmake
# Lays one browser family's extension out in OUT_DIR, afresh: the sources (templates left out), the
# generated settings, the family's manifest and the icons. Then zips it into ZIP (zipfolder.py).
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
file(GLOB sources "${SOURCE_DIR}/*.js" "${SOURCE_DIR}/*.html" "${SOURCE_DIR}/*.css")
file(COPY ${sources} "${GENERATED}/settings.js" "${GENERATED}/${FAMILY}/manifest.json" "${GENERATED}/icons"
     DESTINATION "${OUT_DIR}")

execute_process(COMMAND "${PYTHON}" -B "${CMAKE_CURRENT_LIST_DIR}/zipfolder.py" "${OUT_DIR}" "${ZIP}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Zipping ${OUT_DIR} into ${ZIP} failed")
endif()
