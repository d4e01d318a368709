# kestrand_use_nlohmann_json(<target> [PUBLIC|PRIVATE]): the target reads and writes JSON through
# Debian's header-only nlohmann-json (scripts/setup.sh installs it). The Windows toolchains may
# not search /usr/include (it holds the host's C library), so every build reaches the headers
# through a folder of the build tree that holds a link to them alone.
function(kestrand_use_nlohmann_json target)
  set(scope PRIVATE)
  if(ARGC GREATER 1)
    set(scope ${ARGV1})
  endif()
  find_path(KESTRAND_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KESTRAND_NLOHMANN_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found: run scripts/setup.sh (package nlohmann-json3-dev)")
  endif()
  set(folder "${CMAKE_BINARY_DIR}/nlohmann-json-include")
  if(NOT EXISTS "${folder}/nlohmann")
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${KESTRAND_NLOHMANN_DIR}/nlohmann" "${folder}/nlohmann" SYMBOLIC)
  endif()
  target_include_directories(${target} SYSTEM ${scope} "${folder}")
endfunction()
