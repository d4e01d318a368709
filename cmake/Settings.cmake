# Build-time settings shared by both deliverables through one generated header.
set(MakerWebAddress "www.kestrand.de" CACHE STRING "The maker's web host name (exactly 15 characters)")
set(SupportPageUrl "http://${MakerWebAddress}/support/opera_error.html" CACHE STRING "The maker's support page")
set(HelpPageUrl "http://${MakerWebAddress}/plugin" CACHE STRING "The maker's help page")
set(KESTRAND_PLUGIN_COPYRIGHT "Copyright (C) Brannwick" CACHE STRING "The LegalCopyright line of both programs")

string(LENGTH "${MakerWebAddress}" _maker_length)
if(NOT _maker_length EQUAL 15)
  message(FATAL_ERROR "MakerWebAddress must be exactly 15 characters long; \"${MakerWebAddress}\" has ${_maker_length}.")
endif()
foreach(_setting MakerWebAddress SupportPageUrl HelpPageUrl KESTRAND_PLUGIN_COPYRIGHT)
  if("${${_setting}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${_setting} must not contain a double quote or a backslash.")
  endif()
endforeach()
if(NOT "${SupportPageUrl}" MATCHES "^https?://${MakerWebAddress}/support/opera_error\\.html$")
  message(FATAL_ERROR "SupportPageUrl must be the page /support/opera_error.html on ${MakerWebAddress}.")
endif()
if(NOT "${HelpPageUrl}" MATCHES "^https?://${MakerWebAddress}/plugin$")
  message(FATAL_ERROR "HelpPageUrl must be the page /plugin on ${MakerWebAddress}.")
endif()

# The browsers' way to the download manager: the native messaging host's name, and the one
# extension that may call it. The Chromium family derives an extension's id from the public key
# in its manifest (the first 128 bits of the key's SHA-256, each hex digit written a-p); Firefox
# takes the id the manifest states. Only the public half of the key exists: it fixes the id of the
# unpacked extension, and the stores sign what they publish with keys of their own.
set(KESTRAND_NATIVE_HOST_NAME "com.brannwick.kestrand" CACHE STRING "The native messaging host's name")
set(KESTRAND_CHROMIUM_EXTENSION_KEY
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA0I2n6p4hcZZX0GV1AE/mI/fCYgJsslFpZqif1THkXibNnewf3pcumF7x+P2rBoPBcjeq0rZ1Q6kTjNTp1vBceG1NAQgr3WTIrS7gNYTlTPubUiyoOUH/6tGD+qaVN26wtoR7ZfF3Pb3q+hxKTwcNemUHZQFtJ5jIRyJJ3xDzD8Lbzij1nB/tfZ4MpkFKrR/XaoLthFhxJ1L/ZNQqQEmEnW8wHQZjo0GXo6xPvmU/6nimlj2Q/WorN7a1A6wCk5OGB7f6ucohH4cFpnmNmnMGLmthpyrC50phdO5vkuJdE5FkmL73DKFfHBSeHYb6/X6pHeKOZ6Lq3JVTgbACJO+5hwIDAQAB"
    CACHE STRING "The public key (base64 DER) in the Chromium manifest, which fixes the extension's id")
set(KESTRAND_CHROMIUM_EXTENSION_ID "iaocnonjmpjghpmadimiambcgkiloeph" CACHE STRING "The Chromium extension's id")
set(KESTRAND_FIREFOX_EXTENSION_ID "kestrand@brannwick.com" CACHE STRING "The Firefox extension's id")

set(KESTRAND_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in" "${KESTRAND_GENERATED_DIR}/BuildSettings.h" @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE "${KESTRAND_GENERATED_DIR}")

# kestrand_deliver(<target>...): the target's file goes to dist/<build>/, laid out as a user gets
# it: stripped of symbols and debug information.
function(kestrand_deliver)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY "${KESTRAND_DIST_DIR}"
      LIBRARY_OUTPUT_DIRECTORY "${KESTRAND_DIST_DIR}")
    if(NOT KESTRAND_SANITIZED AND NOT KESTRAND_LIBFUZZER)
      target_link_options(${target} PRIVATE -s)
    endif()
  endforeach()
endfunction()

# kestrand_portable_engine(<target>...): the program reads and writes module files through the
# portable PE code and takes its narrow text as UTF-8 in every build, so that each build writes the
# same bytes (restool). Every other Windows program keeps the system's resource API and the ANSI
# code page (PlugTuner, whose update must be the system's). The libraries that differ choose by
# this property of the program they are linked into (KESTRAND_PORTABLE_ENGINE_CHOSEN).
function(kestrand_portable_engine)
  set_target_properties(${ARGN} PROPERTIES KESTRAND_PORTABLE_ENGINE ON)
endfunction()
set(KESTRAND_PORTABLE_ENGINE_CHOSEN "$<BOOL:$<TARGET_PROPERTY:KESTRAND_PORTABLE_ENGINE>>")

# The system's Python, which has the Debian modules the build and the checks use (pefile): a
# Python found first on a user's PATH may lack them.
find_program(KESTRAND_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(KESTRAND_PYTHON NAMES python3 REQUIRED)
