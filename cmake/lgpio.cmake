# Decides, from KV_LGPIO, which GPIO library the program's board layer links
# through the target lgpio::lgpio: the real lgpio when it is found (AUTO) or
# asked for (REAL), else the project's stand-in (sim/), whose include folder
# holds a header of the same name and declarations.
set(KV_USE_REAL_LGPIO OFF)
if(NOT KV_LGPIO STREQUAL "SIM")
  include(${CMAKE_CURRENT_LIST_DIR}/find-lgpio.cmake)
  if(TARGET lgpio::lgpio)
    set(KV_USE_REAL_LGPIO ON)
  elseif(KV_LGPIO STREQUAL "REAL")
    message(FATAL_ERROR "KV_LGPIO=REAL but lgpio was not found: install liblgpio-dev, or give the prefix "
                        "that holds include/lgpio.h and lib/liblgpio.so in CMAKE_PREFIX_PATH")
  endif()
endif()
if(KV_USE_REAL_LGPIO)
  message(STATUS "GPIO library: lgpio (${LGPIO_LIBRARY}, ${LGPIO_INCLUDE_DIR}), the demo drives a real panel")
else()
  # The stand-in (kv_sim, defined in sim/) fills lgpio's role: its include folder
  # and the library itself come with the target.
  add_library(lgpio::lgpio INTERFACE IMPORTED)
  set_target_properties(lgpio::lgpio PROPERTIES INTERFACE_LINK_LIBRARIES kv_sim)
  message(STATUS "GPIO library: the stand-in, the demo runs on the virtual panel")
endif()
