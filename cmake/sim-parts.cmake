# Checks the include graph of the stand-in's three parts (cmake -P, SIM_DIR the
# sim/ folder): the panel includes only its own files; the library double nothing
# but its own, the panel's and the panel descriptors' (panels/); nothing
# of the watch outputs; the watch outputs, of the double, only what it hands its
# observers (the listeners, the settings, the output files, the hash), never its
# state (sim/lgpio/double.h, sim/sim.h, lgpio.h). Each include breaking it is
# named, and the check fails.
set(allowed_panel "^[a-z_]+\\.h$")
set(allowed_lgpio "^(sim/lgpio/|sim/panel/|panels/)")
set(allowed_watch "^(sim/watch/|sim/panel/|sim/lgpio/(listener|settings|output_file|fnv1a)\\.h$)")
set(broken 0)
foreach(part panel lgpio watch)
  file(GLOB sources ${SIM_DIR}/${part}/*.h ${SIM_DIR}/${part}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include [\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include ([\"<])([^\">]+)[\">].*" "\\1\\2" target "${line}")
      string(SUBSTRING "${target}" 0 1 kind)
      string(SUBSTRING "${target}" 1 -1 header)
      # System headers are free, but lgpio.h: it is the double's own.
      if(kind STREQUAL "<" AND NOT (header STREQUAL "lgpio.h" AND part STREQUAL "watch"))
        continue()
      endif()
      if(kind STREQUAL "<" OR NOT header MATCHES "${allowed_${part}}")
        file(RELATIVE_PATH shown ${SIM_DIR}/.. ${source})
        message("${shown}: ${line}: the ${part} part may not include it")
        set(broken 1)
      endif()
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "the stand-in's parts depend on each other against their order")
endif()
message("the stand-in's include graph: panel <- lgpio <- watch, as it should be")
