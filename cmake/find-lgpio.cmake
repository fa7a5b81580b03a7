# Finds the real lgpio library and its header and makes the imported target
# lgpio::lgpio of them: pkg-config first, then a plain search of every prefix
# CMake looks in (CMAKE_PREFIX_PATH, the system's). LGPIO_INCLUDE_DIR and
# LGPIO_LIBRARY may also be given directly. Used by this project's build and by
# the installed kavrendol package, whose board layer links lgpio::lgpio.
if(NOT TARGET lgpio::lgpio)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(PC_LGPIO QUIET lgpio)
  endif()
  find_path(LGPIO_INCLUDE_DIR lgpio.h HINTS ${PC_LGPIO_INCLUDE_DIRS})
  find_library(LGPIO_LIBRARY NAMES lgpio HINTS ${PC_LGPIO_LIBRARY_DIRS})
  mark_as_advanced(LGPIO_INCLUDE_DIR LGPIO_LIBRARY)
  if(LGPIO_INCLUDE_DIR AND LGPIO_LIBRARY)
    add_library(lgpio::lgpio UNKNOWN IMPORTED)
    set_target_properties(lgpio::lgpio PROPERTIES
      IMPORTED_LOCATION "${LGPIO_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${LGPIO_INCLUDE_DIR}")
  endif()
endif()
