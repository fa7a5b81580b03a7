# The reference manual: Doxygen over the public headers (KV_PUBLIC_HEADERS), the
# picture module's (picture/picture.h, installed when that module is built) and
# the tour of the API, docs/api.md, with the examples' sources it links to, into
# reference/ of the build folder. With
# KV_WERROR a warning (something public left undocumented, a parameter without
# its description) fails the build of the manual.
find_program(KV_DOXYGEN doxygen)
if(NOT KV_DOXYGEN)
  message(STATUS "Reference manual (target docs): off (no Doxygen: doxygen)")
  return()
endif()
set(KV_DOCS_DIR ${PROJECT_BINARY_DIR}/reference)
set(KV_DOCS_INPUT "")
foreach(header ${KV_PUBLIC_HEADERS} picture/picture.h)
  string(APPEND KV_DOCS_INPUT " \"${PROJECT_SOURCE_DIR}/${header}\"")
endforeach()
# The tour as the manual shows it (cmake/docs-tour.cmake), with the pages of the
# examples' sources it links to.
set(KV_DOCS_TOUR ${PROJECT_BINARY_DIR}/tour)
string(APPEND KV_DOCS_INPUT " \"${KV_DOCS_TOUR}/api.md\" \"${KV_DOCS_TOUR}/examples.dox\"")
set(KV_DOCS_EXAMPLE_PATH "")
file(GLOB KV_EXAMPLE_FOLDERS LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/examples/*)
foreach(folder ${KV_EXAMPLE_FOLDERS})
  if(IS_DIRECTORY ${folder})
    string(APPEND KV_DOCS_EXAMPLE_PATH " \"${folder}\"")
  endif()
endforeach()
if(KV_WERROR)
  set(KV_DOCS_WARN_AS_ERROR FAIL_ON_WARNINGS)
else()
  set(KV_DOCS_WARN_AS_ERROR NO)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -DTOUR=${PROJECT_SOURCE_DIR}/docs/api.md -DOUT=${KV_DOCS_TOUR}
          -P ${CMAKE_CURRENT_LIST_DIR}/docs-tour.cmake
  COMMAND ${KV_DOXYGEN} ${PROJECT_BINARY_DIR}/Doxyfile
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Reference manual: ${KV_DOCS_DIR}/index.html"
  VERBATIM)
