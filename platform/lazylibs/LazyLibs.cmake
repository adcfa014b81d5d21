# norvane_add_trampolines(<target> <symbol lists...>)
# A static library of the trampolines of the libraries whose symbol lists are given, each named
# <soname>.symbols (MakeTrampolines.cmake). A program or module that links it instead of those
# libraries opens each of them at the first call into it.
set(NORVANE_MAKE_TRAMPOLINES ${CMAKE_CURRENT_LIST_DIR}/MakeTrampolines.cmake)

function(norvane_add_trampolines target)
  set(_sources)
  foreach(_list IN LISTS ARGN)
    get_filename_component(_soname "${_list}" NAME)
    string(REGEX REPLACE "\\.symbols$" "" _soname "${_soname}")
    set(_output ${CMAKE_CURRENT_BINARY_DIR}/${target}/${_soname}.cpp)
    add_custom_command(OUTPUT ${_output}
      COMMAND ${CMAKE_COMMAND} -DSYMBOLS=${_list} -DSONAME=${_soname} -DOUTPUT=${_output}
        -P ${NORVANE_MAKE_TRAMPOLINES}
      DEPENDS ${_list} ${NORVANE_MAKE_TRAMPOLINES}
      COMMENT "Writing the trampolines of ${_soname}"
      VERBATIM)
    list(APPEND _sources ${_output})
  endforeach()
  add_library(${target} STATIC ${_sources})
  target_link_libraries(${target} PRIVATE platform_lazylibs)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
