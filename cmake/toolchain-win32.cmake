# 32-bit Windows: what ships.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTRAND_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake")
set(KESTRAND_BUILD win32 CACHE STRING "" FORCE)
# The tests run what ships: the 32-bit programs under the 32-bit Wine, which qemu's user-mode
# emulator runs on a kernel without 32-bit support (scripts/setup.sh registers it).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run32.sh")
