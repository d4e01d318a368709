# 64-bit Windows build of the same sources, run under Wine by the tests.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRAND_MINGW_TRIPLE x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake")
set(KESTRAND_BUILD win64 CACHE STRING "" FORCE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
