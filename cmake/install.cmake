# What `cmake --install` puts under the prefix:
#   bin/kavrendol                    starts the demo in the folder of its picture
#   libexec/kavrendol/kavrendol      the demo program itself
#   share/kavrendol/fruits8.bmp      the picture it reads from its working directory
#   share/doc/kavrendol/             the licences: LICENSE (MIT) and the fonts' own
#   lib/libkavrendol-{fonts,gui,board}.a and include/kavrendol/{fonts,gui,board}/,
#                                    the public headers (KV_PUBLIC_HEADERS)
#   lib/cmake/kavrendol/             the CMake package: find_package(kavrendol) gives
#                                    kavrendol::fonts, ::gui, ::board and ::kavrendol
#   lib/pkgconfig/kavrendol.pc       the same for pkg-config
#   lib/libkavrendol-picture.a and include/kavrendol/picture/picture.h, when the
#                                    picture module is built: kavrendol::picture, and
#                                    lib/pkgconfig/kavrendol-picture.pc
#   lib/libkavrendol-text.a, when outline text is built: kavrendol::text
# Built on the stand-in, the package also holds the stand-in as a shared library
# (lib/libkavrendol-sim.so) in lgpio's role, with its lgpio.h in
# include/kavrendol-sim/ (kavrendol::sim's and lgpio::lgpio's include path, and
# pkg-config's), so programs built on it, those that call lgpio themselves too,
# run on the virtual panel; built on the real lgpio, the package finds lgpio where
# it is used.
include(CMakePackageConfigHelpers)

set(KV_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kavrendol)
set(KV_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kavrendol)
set(KV_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kavrendol)

# The program reads ./fruits8.bmp from its working directory and takes no
# arguments; the command on the PATH changes to the folder of the picture first.
# Relative paths keep the installed tree movable.
file(RELATIVE_PATH KV_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/kavrendol)
file(RELATIVE_PATH KV_BIN_TO_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kavrendol/kavrendol)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kavrendol-start.sh.in ${PROJECT_BINARY_DIR}/install/kavrendol @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/install/kavrendol DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kavrendol RUNTIME DESTINATION ${KV_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/fruits8.bmp DESTINATION ${KV_DATA_DIR})
# The licences: the project's own (MIT) and those of the fonts the bitmaps come from.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/fonts/LICENSE-Bitstream-Vera.txt
              ${PROJECT_SOURCE_DIR}/fonts/LICENSE-OFL-1.1.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The libraries and their headers.
set_target_properties(kv_fonts PROPERTIES EXPORT_NAME fonts OUTPUT_NAME kavrendol-fonts POSITION_INDEPENDENT_CODE ON)
set_target_properties(kv_gui PROPERTIES EXPORT_NAME gui OUTPUT_NAME kavrendol-gui POSITION_INDEPENDENT_CODE ON)
set_target_properties(kv_board PROPERTIES EXPORT_NAME board OUTPUT_NAME kavrendol-board POSITION_INDEPENDENT_CODE ON)
set_target_properties(kv_libraries PROPERTIES EXPORT_NAME kavrendol)
set(KV_INSTALLED_TARGETS kv_fonts kv_gui kv_board kv_libraries)
foreach(header ${KV_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavrendol/${folder})
endforeach()

# The picture module, when built: its library and its one public header; the
# package then finds the decoders' libraries it was built with.
set(KV_PACKAGE_PICTURE "")
if(TARGET kv_picture)
  set_target_properties(kv_picture PROPERTIES EXPORT_NAME picture OUTPUT_NAME kavrendol-picture POSITION_INDEPENDENT_CODE ON)
  list(APPEND KV_INSTALLED_TARGETS kv_picture)
  install(FILES ${PROJECT_SOURCE_DIR}/picture/picture.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavrendol/picture)
  set(KV_PACKAGE_PICTURE "PNG")
  if(KV_PICTURE_HAVE_JPEG)
    list(APPEND KV_PACKAGE_PICTURE JPEG)
  endif()
  if(KV_PICTURE_HAVE_WEBP)
    list(APPEND KV_PACKAGE_PICTURE WebP)
  endif()
endif()

# Outline text, when built: its library (the header is among the public ones); the
# package then finds FreeType when the library was built with it.
set(KV_PACKAGE_TEXT "")
set(KV_PC_TEXT_LIB "")
set(KV_PC_TEXT_DEPS "")
if(TARGET kv_text)
  set(KV_PC_TEXT_LIB "-lkavrendol-text ")
  set_target_properties(kv_text PROPERTIES EXPORT_NAME text OUTPUT_NAME kavrendol-text POSITION_INDEPENDENT_CODE ON)
  list(APPEND KV_INSTALLED_TARGETS kv_text)
  set(KV_PACKAGE_TEXT "built")
  if(KV_TEXT_FREETYPE)
    set(KV_PACKAGE_TEXT "FreeType")
    set(KV_PC_TEXT_DEPS " -lfreetype")
  endif()
endif()

# The stand-in in lgpio's role: every object of kv_sim (its three parts, sim/) in one shared library, which
# brings its own dependencies (libpng, ...) along, so the package names none of them.
set(KV_PACKAGE_GPIO ${KV_BACKEND})
set(KV_PC_GPIO_LIBS "")
set(KV_PC_GPIO_CFLAGS "")
if(NOT KV_USE_REAL_LGPIO)
  if(CMAKE_VERSION VERSION_LESS 3.24)
    message(WARNING "CMake ${CMAKE_VERSION}: the installed package holds no stand-in (needs CMake 3.24), "
                    "so programs built on it find no GPIO library")
  else()
    set_target_properties(kv_sim kv_sim_panel kv_sim_lgpio kv_sim_watch PROPERTIES POSITION_INDEPENDENT_CODE ON)
    add_library(kv_sim_shared SHARED ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(kv_sim_shared PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,kv_sim>)
    set_target_properties(kv_sim_shared PROPERTIES EXPORT_NAME sim OUTPUT_NAME kavrendol-sim)
    # The stand-in's lgpio.h (and any header beside it), for a program that calls
    # lgpio itself: a button read, a line of its own driven.
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavrendol-sim
            FILES_MATCHING PATTERN "*.h")
    target_include_directories(kv_sim_shared INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kavrendol-sim>)
    list(APPEND KV_INSTALLED_TARGETS kv_sim_shared)
    set(KV_PC_GPIO_LIBS "-lkavrendol-sim -Wl,-rpath,\${libdir}")
    set(KV_PC_GPIO_CFLAGS " -I\${includedir}/kavrendol-sim")
  endif()
else()
  get_filename_component(KV_LGPIO_LIBDIR ${LGPIO_LIBRARY} DIRECTORY)
  set(KV_PC_GPIO_LIBS "-L${KV_LGPIO_LIBDIR} -llgpio")
  # lgpio.h where the compiler does not look by itself (a library built by hand).
  if(NOT LGPIO_INCLUDE_DIR MATCHES "^/usr(/local)?/include/?$")
    set(KV_PC_GPIO_CFLAGS " -I${LGPIO_INCLUDE_DIR}")
  endif()
endif()

install(TARGETS ${KV_INSTALLED_TARGETS} EXPORT kavrendolTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT kavrendolTargets NAMESPACE kavrendol:: DESTINATION ${KV_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kavrendolConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/install/kavrendolConfig.cmake
                              INSTALL_DESTINATION ${KV_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/kavrendolConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/kavrendolConfig.cmake
              ${PROJECT_BINARY_DIR}/install/kavrendolConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/find-lgpio.cmake
        DESTINATION ${KV_PACKAGE_DIR})

# pkg-config: the prefix taken from the file's own place, so it stays movable too.
file(RELATIVE_PATH KV_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KV_PC_TO_PREFIX "${KV_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kavrendol.pc.in ${PROJECT_BINARY_DIR}/install/kavrendol.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/kavrendol.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The picture module's own pkg-config file: its library, then kavrendol's (which it
# draws on) and its decoders', each by its pkg-config name where pkg-config knows
# it, else by the library file found.
if(TARGET kv_picture)
  set(KV_PC_PICTURE_REQUIRES "kavrendol")
  set(KV_PC_PICTURE_LIBS "")
  set(decoders "libpng:KV_PICTURE_PNG_LIBRARIES")
  if(KV_PICTURE_HAVE_JPEG)
    list(APPEND decoders "libjpeg:KV_PICTURE_JPEG_LIBRARIES")
  endif()
  if(KV_PICTURE_HAVE_WEBP)
    list(APPEND decoders "libwebp:KV_PICTURE_WEBP_LIBRARIES")
  endif()
  find_package(PkgConfig QUIET)
  foreach(decoder ${decoders})
    string(REPLACE ":" ";" decoder "${decoder}")
    list(GET decoder 0 module)
    list(GET decoder 1 libraries)
    set(KV_PC_${module}_FOUND FALSE)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(KV_PC_${module} QUIET ${module})
    endif()
    if(KV_PC_${module}_FOUND)
      string(APPEND KV_PC_PICTURE_REQUIRES " ${module}")
    else()
      foreach(library ${${libraries}})
        string(APPEND KV_PC_PICTURE_LIBS " ${library}")
      endforeach()
    endif()
  endforeach()
  string(REPLACE ";" " " KV_PC_PICTURE_FORMATS "${KV_PACKAGE_PICTURE}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/kavrendol-picture.pc.in ${PROJECT_BINARY_DIR}/install/kavrendol-picture.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/install/kavrendol-picture.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
