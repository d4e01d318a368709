# The picture generator, for the build's custom commands (PlugTuner's icons, the plug-in's art).
# Only functions here: after the first include, the guard skips this file.
include_guard(GLOBAL)

# kestrand_artgen(<command var> <depends var>)
# <command var> receives the command that runs artgen.py (its arguments follow, see there);
# <depends var> the generator's sources, for the command's DEPENDS.
function(kestrand_artgen command_var depends_var)
  set(dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(${command_var} "${KESTRAND_PYTHON}" -B "${dir}/artgen.py" PARENT_SCOPE)
  set(${depends_var} "${dir}/artgen.py" "${dir}/canvas.py" "${dir}/formats.py" "${dir}/pictures.py" PARENT_SCOPE)
endfunction()
