# The tour of the API (docs/api.md) as the reference manual's first page: its links
# to the examples' sources (../examples/<folder>/<file>, which a reader of the
# repository follows) become links to the manual's own pages of those files, which
# show them whole; each file linked gets its page (an \example of Doxygen's).
# Run by the docs target: cmake -DTOUR=<docs/api.md> -DOUT=<folder> -P docs-tour.cmake,
# writing <folder>/api.md and <folder>/examples.dox.
cmake_minimum_required(VERSION 3.18)
file(READ ${TOUR} text)
string(REGEX MATCHALL "\\(\\.\\./examples/[A-Za-z0-9_-]+/[A-Za-z0-9_.-]+\\)" links "${text}")
set(pages "")
set(seen "")
foreach(link ${links})
  string(REGEX REPLACE "^\\(\\.\\./examples/([^/]+)/([^)]+)\\)$" "\\1;\\2" parts "${link}")
  list(GET parts 0 folder)
  list(GET parts 1 name)
  if(NOT name IN_LIST seen)
    list(APPEND seen ${name})
    string(APPEND pages "/**\n\\example ${name}\nexamples/${folder}/${name}, whole.\n*/\n")
  endif()
endforeach()
string(REGEX REPLACE "\\]\\(\\.\\./examples/[A-Za-z0-9_-]+/([A-Za-z0-9_.-]+)\\)" "](@ref \\1)" text "${text}")
file(WRITE ${OUT}/api.md "${text}")
file(WRITE ${OUT}/examples.dox "${pages}")
