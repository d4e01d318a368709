# The target `pugixml`: Debian's pugixml (MIT licence), compiled from its source package into this
# build, as the Windows builds need it too and Debian ships no library of it for them
# (scripts/setup.sh unpacks the source into /usr/src/pugixml). Only the parser and the tree are
# built, without XPath.
if(NOT TARGET pugixml)
  find_path(KESTRAND_PUGIXML_DIR pugixml.cpp PATHS /usr/src/pugixml/src NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KESTRAND_PUGIXML_DIR)
    message(FATAL_ERROR "pugixml's source not found in /usr/src/pugixml: run scripts/setup.sh")
  endif()
  add_library(pugixml STATIC "${KESTRAND_PUGIXML_DIR}/pugixml.cpp")
  target_include_directories(pugixml SYSTEM PUBLIC "${KESTRAND_PUGIXML_DIR}")
  target_compile_definitions(pugixml PUBLIC PUGIXML_NO_XPATH)
  target_compile_options(pugixml PRIVATE -w)
endif()
