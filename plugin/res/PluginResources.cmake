# How the plug-in's resource script is put together. Shared by plugin/res (the shipped DLL) and
# by the fixtures of tests/plugin-resources, which build variants of the same set.
#
# The script's pieces (Cursors.rc, Bitmaps.rc, Icon.rc, NewDialog.rc, Strings.rc, Version.rc)
# name their data files through macros; a generated top script defines those macros with the
# absolute paths of one build's generated files and includes the pieces, so that the resource
# compiler finds everything wherever and from whichever folder it is run.
# Only cache variables and functions here: after the first include, the guard skips this file.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/../../tools/artgen/ArtGen.cmake")

# kestrand_generate_plugin_art(OUT_DIR <dir> FILES_VAR <var>)
# Draws the icon, cursor and bitmaps into <dir>; <var> receives the files.
function(kestrand_generate_plugin_art)
  cmake_parse_arguments(ARG "" "OUT_DIR;FILES_VAR" "" ${ARGN})
  kestrand_artgen(artgen artgen_sources)
  set(bitmaps check-strip system-menu-button check-marks-3d check-marks-flat)
  set(files "${ARG_OUT_DIR}/plugin-icon.ico")
  foreach(name ${bitmaps})
    list(APPEND files "${ARG_OUT_DIR}/${name}.bmp")
  endforeach()
  list(APPEND files "${ARG_OUT_DIR}/help-cursor-6.bin" "${ARG_OUT_DIR}/help-cursor-7.bin"
                    "${ARG_OUT_DIR}/help-cursor-group.bin")
  add_custom_command(OUTPUT ${files}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARG_OUT_DIR}"
    COMMAND ${artgen} "${ARG_OUT_DIR}" plugin-icon ${bitmaps}
    COMMAND ${artgen} --cursor-resources help-cursor 6 "${ARG_OUT_DIR}"
    DEPENDS ${artgen_sources}
    COMMENT "Drawing the plug-in's artwork into ${ARG_OUT_DIR}"
    VERBATIM)
  set(${ARG_FILES_VAR} ${files} PARENT_SCOPE)
endfunction()

# kestrand_generate_plugin_version(OUTPUT <file> COMPANY <text> [SWAP <key> <key>])
# Writes the version resource's bytes with <text> as CompanyName (the shipped DLL: MakerWebAddress);
# SWAP exchanges the places of two string values (a fixture's).
function(kestrand_generate_plugin_version)
  cmake_parse_arguments(ARG "" "OUTPUT;COMPANY" "SWAP" ${ARGN})
  set(tool "${CMAKE_SOURCE_DIR}/tools/versiongen/versiongen.py")
  set(swap "")
  if(ARG_SWAP)
    set(swap --swap ${ARG_SWAP})
  endif()
  add_custom_command(OUTPUT "${ARG_OUTPUT}"
    COMMAND "${KESTRAND_PYTHON}" -B "${tool}" --company "${ARG_COMPANY}"
            --copyright "${KESTRAND_PLUGIN_COPYRIGHT}" --output "${ARG_OUTPUT}" ${swap}
    DEPENDS "${tool}"
    COMMENT "Writing the plug-in's version resource ${ARG_OUTPUT}"
    VERBATIM)
endfunction()

# kestrand_write_plugin_rc(<rc file> ART_DIR <dir> VERSION_FILE <file>
#                          [WITHOUT <piece>...] [EXTRA <resource script line>...] INPUTS_VAR <var>)
# Writes the top resource script: all pieces except those named in WITHOUT, then the EXTRA lines.
# <var> receives every file the script reads, for the compile's dependencies.
function(kestrand_write_plugin_rc rc)
  cmake_parse_arguments(ARG "" "ART_DIR;VERSION_FILE;INPUTS_VAR" "WITHOUT;EXTRA" ${ARGN})
  set(pieces_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(a "${ARG_ART_DIR}")
  set(content "// Written by plugin/res/PluginResources.cmake; changes belong there or in the pieces.\n")
  string(APPEND content "#include <windows.h>\n"
    "#define KESTRAND_PLUGIN_ICON \"${a}/plugin-icon.ico\"\n"
    "#define KESTRAND_CHECK_STRIP_BMP \"${a}/check-strip.bmp\"\n"
    "#define KESTRAND_SYSTEM_MENU_BUTTON_BMP \"${a}/system-menu-button.bmp\"\n"
    "#define KESTRAND_CHECK_MARKS_3D_BMP \"${a}/check-marks-3d.bmp\"\n"
    "#define KESTRAND_CHECK_MARKS_FLAT_BMP \"${a}/check-marks-flat.bmp\"\n"
    "#define KESTRAND_HELP_CURSOR_6 \"${a}/help-cursor-6.bin\"\n"
    "#define KESTRAND_HELP_CURSOR_7 \"${a}/help-cursor-7.bin\"\n"
    "#define KESTRAND_HELP_CURSOR_GROUP \"${a}/help-cursor-group.bin\"\n"
    "#define KESTRAND_VERSION_BIN \"${ARG_VERSION_FILE}\"\n"
    "\n// Every resource of the plug-in is English (United States), language 1033.\n"
    "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n\n")
  set(inputs "${ARG_VERSION_FILE}")
  foreach(piece Cursors Bitmaps Icon NewDialog Strings Version)
    if(NOT piece IN_LIST ARG_WITHOUT)
      string(APPEND content "#include \"${pieces_dir}/${piece}.rc\"\n")
      list(APPEND inputs "${pieces_dir}/${piece}.rc")
    endif()
  endforeach()
  foreach(line ${ARG_EXTRA})
    string(APPEND content "${line}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${rc}" CONTENT "${content}" @ONLY)
  set(${ARG_INPUTS_VAR} ${inputs} PARENT_SCOPE)
endfunction()
