# Included by the restool scripts: a fresh copy of FIXTURE in WORK as `copy`, and RUNNER split
# into `runner`.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${FIXTURE}" DESTINATION "${WORK}")
get_filename_component(name "${FIXTURE}" NAME)
set(copy "${WORK}/${name}")
separate_arguments(runner UNIX_COMMAND "${RUNNER}")
