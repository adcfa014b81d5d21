# Precompiled headers for the sources that include JUCE's headers, in the targets with many of them:
# parsing juce_gui_basics.h costs about 10 s of CPU per source at -O2 -g, more than most of our
# sources themselves; with the precompiled header it costs about 3 s (what every source using it
# pays, JUCE or not: the sources that do not reach a JUCE header through their includes compile
# without it). Each target gets a precompiled header of its own (a library and an executable differ
# in -fPIC/-fPIE, which a precompiled header must match). Only headers from packages go in (CMake
# marks the precompiled header a system header, which would hide our own headers' warnings). A
# source that sets a switch before including one of these headers (JUCE_GUI_BASICS_INCLUDE_XHEADERS)
# needs SKIP_PRECOMPILE_HEADERS. Off: -DBRISQUEL_PRECOMPILED_HEADERS=OFF.
#
# ccache caches these builds too: the launcher in the top CMakeLists.txt gives it the sloppiness
# that precompiled headers need, GCC's -fpch-preprocess keeps its preprocessed mode working, and
# clang's -fno-pch-timestamp keeps the header's bytes the same from one build to the next.
option(BRISQUEL_PRECOMPILED_HEADERS "Precompile JUCE's, Boost's and GoogleTest's headers in the big targets" ON)

set(BRISQUEL_PCH_HEADERS
  <juce_gui_basics/juce_gui_basics.h>
  <boost/signals2.hpp>
  <rapidxml.hpp>
  <algorithm> <atomic> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <mutex>
  <string> <vector>)
set(BRISQUEL_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# The folders our own includes are relative to (besides the including file's own folder).
set(BRISQUEL_PCH_INCLUDE_ROOTS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/basictools
  ${PROJECT_SOURCE_DIR}/wrapperlib/src ${PROJECT_SOURCE_DIR}/jucenorvanelib/src ${PROJECT_SOURCE_DIR}/platform
  ${PROJECT_SOURCE_DIR}/ziptool/src ${PROJECT_SOURCE_DIR}/testsupport ${PROJECT_SOURCE_DIR}/hosts/testhost/src)

# Sets <out> to TRUE when <file> includes a JUCE module header itself or through our own headers
# (read at configure time; the answer per file is kept for the whole configure run).
function(_brisquel_includes_juce file out)
  get_property(_known GLOBAL PROPERTY "BRISQUEL_INCLUDES_JUCE:${file}" SET)
  if(_known)
    get_property(_answer GLOBAL PROPERTY "BRISQUEL_INCLUDES_JUCE:${file}")
    set(${out} ${_answer} PARENT_SCOPE)
    return()
  endif()
  # No while the file is being read: an include cycle ends here.
  set_property(GLOBAL PROPERTY "BRISQUEL_INCLUDES_JUCE:${file}" FALSE)
  set(_answer FALSE)
  file(STRINGS "${file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(_folder "${file}" DIRECTORY)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "[<\"]juce_[a-z_]+/juce_[a-z_]+\\.h[>\"]")
      set(_answer TRUE)
      break()
    endif()
    if(NOT _line MATCHES "[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(_name "${CMAKE_MATCH_1}")
    foreach(_root IN ITEMS ${_folder} LISTS BRISQUEL_PCH_INCLUDE_ROOTS)
      if(EXISTS "${_root}/${_name}" AND NOT IS_DIRECTORY "${_root}/${_name}")
        get_filename_component(_header "${_root}/${_name}" ABSOLUTE)
        _brisquel_includes_juce("${_header}" _includes)
        if(_includes)
          set(_answer TRUE)
        endif()
        break()
      endif()
    endforeach()
    if(_answer)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "BRISQUEL_INCLUDES_JUCE:${file}" ${_answer})
  set(${out} ${_answer} PARENT_SCOPE)
endfunction()

# brisquel_precompile_headers(<target> [TESTS])
# TESTS adds GoogleTest's headers.
function(brisquel_precompile_headers target)
  cmake_parse_arguments(PCH "TESTS" "" "" ${ARGN})
  if(NOT BRISQUEL_PRECOMPILED_HEADERS OR NOT TARGET ${target})
    return()
  endif()
  set(_headers ${BRISQUEL_PCH_HEADERS})
  if(PCH_TESTS)
    list(APPEND _headers ${BRISQUEL_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_source_dir ${target} SOURCE_DIR)
  set(_with 0)
  set(_without 0)
  foreach(_source IN LISTS _sources)
    get_filename_component(_source "${_source}" ABSOLUTE BASE_DIR "${_source_dir}")
    if(NOT _source MATCHES "\\.cpp$")
      continue()
    endif()
    _brisquel_includes_juce("${_source}" _includes)
    if(_includes)
      math(EXPR _with "${_with} + 1")
    else()
      set_source_files_properties("${_source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      math(EXPR _without "${_without} + 1")
    endif()
  endforeach()
  message(STATUS "${target}: ${_with} sources with the precompiled header, ${_without} without")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()
