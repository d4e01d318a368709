# Test set-up shared by the three builds.
#   native: googletest programs run directly, each case its own ctest test.
#   win64:  the same programs, built with mingw, run under the 64-bit Wine (the cross-compiling
#           emulator, cmake/wine-run.sh).
#   win32:  what ships, run under the 32-bit Wine in a prefix of its own (cmake/wine-run32.sh);
#           this build's tests also inspect its files.
include(CTest)

if(BUILD_TESTING AND NOT TARGET gtest)
  set(KESTRAND_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "googletest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory("${KESTRAND_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()

set(KESTRAND_RUNS_WINDOWS_CODE OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(KESTRAND_RUNS_WINDOWS_CODE ON)
endif()

# kestrand_add_gtest(<name> SOURCES ... [LIBS ...] [WINDOWS_ONLY] [NATIVE_ONLY] [TIMEOUT s])
# A googletest program. In the Windows builds the whole program is one ctest test run under Wine (starting
# Wine for every single case would cost more than the cases); natively every case is its own test.
function(kestrand_add_gtest name)
  cmake_parse_arguments(ARG "WINDOWS_ONLY;NATIVE_ONLY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(ARG_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  if(ARG_NATIVE_ONLY AND WIN32)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest gtest_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  if(WIN32)
    set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE OFF)
  endif()
  if(NOT WIN32)
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  elseif(KESTRAND_RUNS_WINDOWS_CODE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# kestrand_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir> [DICT <file>] [MAX_LEN <bytes>])
# A fuzz target: a source defining LLVMFuzzerTestOneInput. In a clang build with
# KESTRAND_LIBFUZZER=ON (scripts/fuzz.sh makes one) it links libFuzzer and is listed, with its seed
# corpus, dictionary and input size limit, in fuzz-targets.tsv for scripts/fuzz.sh; in the native
# build it links a small driver that runs every file of its corpus folder once, as a regular test.
option(KESTRAND_LIBFUZZER "Link fuzz targets with libFuzzer (clang only)" OFF)
set(KESTRAND_FUZZ_TARGET_LIST "${CMAKE_BINARY_DIR}/fuzz-targets.tsv")
if(KESTRAND_LIBFUZZER)
  # The libraries under test need the coverage instrumentation too: without it libFuzzer sees only
  # the few edges of the target's own function and mutates blind.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  file(WRITE "${KESTRAND_FUZZ_TARGET_LIST}" "")
endif()
function(kestrand_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;DICT;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(WIN32)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(KESTRAND_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    # A target may add a custom mutator, which calls libFuzzer's own mutation.
    target_compile_definitions(${name} PRIVATE KESTRAND_WITH_LIBFUZZER)
    if(NOT ARG_MAX_LEN)
      set(ARG_MAX_LEN 4096)
    endif()
    # name, program, seed corpus, dictionary (may be empty), largest input
    file(APPEND "${KESTRAND_FUZZ_TARGET_LIST}"
      "${name}\t${CMAKE_CURRENT_BINARY_DIR}/${name}\t${ARG_CORPUS}\t${ARG_DICT}\t${ARG_MAX_LEN}\n")
  else()
    target_sources(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/fuzz/CorpusDriver.cpp")
    target_link_libraries(${name} PRIVATE kestrand_platform)
    if(BUILD_TESTING AND ARG_CORPUS)
      add_test(NAME ${name}_corpus COMMAND ${name} "${ARG_CORPUS}")
    endif()
  endif()
endfunction()

# Fixture modules, built with the mingw tools in every build (natively too), so that no binary
# is checked in.
find_program(KESTRAND_MINGW64_GCC x86_64-w64-mingw32-gcc)
find_program(KESTRAND_MINGW32_GCC i686-w64-mingw32-gcc)
find_program(KESTRAND_MINGW64_WINDRES x86_64-w64-mingw32-windres)
find_program(KESTRAND_MINGW32_WINDRES i686-w64-mingw32-windres)

# kestrand_fixture_module(<output> SOURCE <c file> [RESOURCES <rc file>] [BITS 32|64] [EXE])
# A small DLL (stripped) or, with EXE, a program from one C file, with the resource script
# compiled in when one is given. 64-bit unless BITS 32.
function(kestrand_fixture_module output)
  cmake_parse_arguments(ARG "EXE" "SOURCE;RESOURCES;BITS" "" ${ARGN})
  if(NOT ARG_BITS)
    set(ARG_BITS 64)
  endif()
  get_filename_component(folder "${output}" DIRECTORY)
  set(inputs "${ARG_SOURCE}")
  if(ARG_RESOURCES)
    set(objects "${output}.res.o")
    add_custom_command(OUTPUT "${objects}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
      COMMAND ${KESTRAND_MINGW${ARG_BITS}_WINDRES} -O coff -i "${ARG_RESOURCES}" -o "${objects}"
      DEPENDS "${ARG_RESOURCES}" VERBATIM)
    list(APPEND inputs "${objects}")
  endif()
  set(kind -shared -s)
  if(ARG_EXE)
    set(kind "")
  endif()
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND ${KESTRAND_MINGW${ARG_BITS}_GCC} ${kind} -o "${output}" ${inputs}
    DEPENDS ${inputs} VERBATIM)
endfunction()

# kestrand_fixture_res(<output> RESOURCES <rc file>): the resource script as a .RES file.
function(kestrand_fixture_res output)
  cmake_parse_arguments(ARG "" "RESOURCES" "" ${ARGN})
  get_filename_component(folder "${output}" DIRECTORY)
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND ${KESTRAND_MINGW64_WINDRES} -O res -i "${ARG_RESOURCES}" -o "${output}"
    DEPENDS "${ARG_RESOURCES}" VERBATIM)
endfunction()
