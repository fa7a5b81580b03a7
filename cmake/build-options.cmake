# Compiler options of this project's own targets, set on each target (nothing
# global), so that they reach neither the installed package nor a project that
# builds this one as a part.
function(kv_apply_build_options target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KV_SANITIZE)
    # float-cast-overflow is not part of g++'s undefined set: out-of-range float to
    # integer conversions give other results on ARM than on the PC.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow
                           -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "OBJECT_LIBRARY")
      target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
    endif()
  endif()
endfunction()

# Applies them to every target defined in `dir` and the folders below it.
function(kv_apply_build_options_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    kv_apply_build_options(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    kv_apply_build_options_below(${subdir})
  endforeach()
endfunction()
