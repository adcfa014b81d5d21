# Third-party libraries, all from Debian packages (see scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# rapidxml and utf8-cpp are header-only.
find_path(RAPIDXML_INCLUDE_DIR rapidxml.hpp PATH_SUFFIXES rapidxml REQUIRED)
find_path(UTF8CPP_INCLUDE_DIR utf8.h PATH_SUFFIXES utf8cpp REQUIRED)
add_library(rapidxml INTERFACE)
target_include_directories(rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})
add_library(utf8cpp INTERFACE)
target_include_directories(utf8cpp SYSTEM INTERFACE ${UTF8CPP_INCLUDE_DIR})

include(Juce)
include(JuceHost)
include(Vst3Sdk)

# Precompiled headers for the targets with the most sources: JUCE's GUI headers (which bring most
# of the standard library) and the other headers nearly every source includes, parsed once per
# target instead of once per source. A source that must see its own settings before JUCE's headers
# (JUCE_GUI_BASICS_INCLUDE_XHEADERS) is marked SKIP_PRECOMPILE_HEADERS. ccache caches sources that
# use the header with GCC's -fpch-preprocess (clang: -fno-pch-timestamp) and the sloppiness set
# with the launcher (top-level CMakeLists.txt).
# On by default with clang (the fuzz build at -O0, where parsing dominates: 2.4 times less CPU for
# these libraries). Off with GCC 12 at -O2 -g: the compile's user time stays the same (parsing saved,
# more deferred and generated code) and loading the ~300 MB header triples the system time.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_pch_default ON)
else()
  set(_pch_default OFF)
endif()
option(BRISQUEL_PRECOMPILED_HEADERS "Precompile the common headers of the big libraries and their tests" ${_pch_default})
set(BRISQUEL_PCH_HEADERS
  <juce_gui_basics/juce_gui_basics.h>
  <cstdint> <cstdlib> <cstring> <filesystem> <fstream> <string> <vector>
  <rapidxml/rapidxml.hpp>)
function(brisquel_precompile_headers target)
  if(NOT BRISQUEL_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${BRISQUEL_PCH_HEADERS} ${ARGN})
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fpch-preprocess>
    "$<$<COMPILE_LANG_AND_ID:CXX,Clang>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()

# Unity builds of the libraries that go into the plug-in module: JUCE's headers give every source
# that includes them its own copy of their namespace-scope objects (the ~140 juce::Colours, each
# built by an out-of-line constructor), which the module constructs one source at a time when it is
# loaded. Compiling a folder's sources a few at a time as one translation unit builds them once per
# group, and parses the headers once per group. A group holds sources of one folder only, in the
# order of their names, at most BRISQUEL_UNITY_BATCH_SIZE of them, so that what one source declares
# file-wide (a using-directive, a helper in an unnamed namespace) reaches only its neighbours.
# A source whose file-local names clash with a neighbour's renames them; a source that must see
# settings of its own before JUCE's headers is marked SKIP_UNITY_BUILD_INCLUSION. OFF compiles
# every source on its own (quicker rebuilds of one file while working on it).
option(BRISQUEL_UNITY_BUILD "Compile the libraries' sources in groups (unity build)" ON)
set(BRISQUEL_UNITY_BATCH_SIZE 8 CACHE STRING "The most sources of one unity group")
function(brisquel_unity_build target root)
  if(NOT BRISQUEL_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A group includes its sources by their full paths: __FILE__ (the location in messages and logs)
  # stays the path a source compiled on its own has, relative to the build folder.
  file(RELATIVE_PATH _relative_root ${CMAKE_BINARY_DIR} ${root})
  target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${root}/=${_relative_root}/")
  set(_sources ${ARGN})
  list(SORT _sources)
  set(_folder "")
  set(_count 0)
  set(_group 0)
  foreach(_source IN LISTS _sources)
    file(RELATIVE_PATH _relative ${root} ${_source})
    get_filename_component(_dir "${_relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${_dir}" _name)
    if(NOT _dir STREQUAL _folder OR _count EQUAL BRISQUEL_UNITY_BATCH_SIZE)
      math(EXPR _group "${_group} + 1")
      set(_folder "${_dir}")
      set(_count 0)
    endif()
    math(EXPR _count "${_count} + 1")
    set_source_files_properties(${_source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${_group}_${_name}")
  endforeach()
endfunction()

# What a plug-in writes during the tests goes to a program data folder of the build tree, not to
# the user's own (tests that need a fresh one point NORVANE_PROGRAM_DATA elsewhere themselves).
set(BRISQUEL_TEST_PROGRAM_DATA ${CMAKE_BINARY_DIR}/test-program-data)

# The window tests' command starts an Xvfb of its own (scripts/setup.sh installs it) through
# scripts/xvfb-run.sh, which takes xvfb-run's options but lets the server pick its display number:
# xvfb-run's own choice races when CTest starts many at once. A missing Xvfb fails the test that
# needs it.
set(BRISQUEL_XVFB_RUN ${PROJECT_SOURCE_DIR}/scripts/xvfb-run.sh)

# The optimisation of the test binaries' own sources in optimised builds (a list of flags).
set(BRISQUEL_TEST_CODE_FLAGS "-Og;-g1" CACHE STRING "Compiler flags of the test sources in optimised builds")
# Adds a GoogleTest binary for a library: every *.cpp under the given folder.
function(brisquel_add_test_binary name folder)
  if(NOT BRISQUEL_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${folder} ${PROJECT_SOURCE_DIR}/testsupport)
  target_compile_definitions(${name} PRIVATE BRISQUEL_TEST_DATA_DIR="${folder}/data")
  # A binary that counts file opens (testsupport/FileOpenCounter.h) has its own fopen and fopen64,
  # which the shared libraries (the standard library's file streams) then call.
  target_link_options(${name} PRIVATE -Wl,--export-dynamic-symbol=fopen -Wl,--export-dynamic-symbol=fopen64)
  # The test code itself builds with light optimisation and line tables: it compiles in about half
  # the time of -O2 -g. The libraries under test keep the build type's flags.
  target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo,Release>:${BRISQUEL_TEST_CODE_FLAGS}>")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300
    ENVIRONMENT "NORVANE_PROGRAM_DATA=${BRISQUEL_TEST_PROGRAM_DATA}")
endfunction()
# A test that runs the tests of inBinary matching inFilter under an X server of their own with the
# screen inScreen ("WxHxD"), started by the test command.
function(brisquel_add_xvfb_test name binary filter screen)
  add_test(NAME ${name}
    COMMAND ${BRISQUEL_XVFB_RUN} -a -s "-screen 0 ${screen} -noreset" $<TARGET_FILE:${binary}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 600 LABELS "xvfb" ENVIRONMENT "NORVANE_PROGRAM_DATA=${BRISQUEL_TEST_PROGRAM_DATA}")
endfunction()
# A test that runs the tests of inBinary matching inFilter as an unprivileged user (under root, as
# CI runs, nobody with a home of its own: scripts/run-unprivileged.sh), for the tests that file
# permissions must bind. A test that still skips shows as skipped.
function(brisquel_add_unprivileged_test name binary filter)
  add_test(NAME ${name}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/run-unprivileged.sh $<TARGET_FILE:${binary}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)

# The editor's text font, "Brisquel Sans", is cut from Debian's DejaVu Sans at build time by
# scripts/make_text_fonts.py, which needs Debian's fontTools (for /usr/bin/python3, not another
# python3 on the PATH). Writes BrisquelSans.ttf and BrisquelSans-Bold.ttf into a folder.
set(BRISQUEL_TEXT_FONT_SOURCE /usr/share/fonts/truetype/dejavu
  CACHE PATH "The folder of DejaVu Sans, which the editor's text font is cut from")
find_program(BRISQUEL_FONTTOOLS_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(BRISQUEL_HAVE_TEXT_FONT_TOOLS OFF)
if(BRISQUEL_FONTTOOLS_PYTHON3 AND EXISTS ${BRISQUEL_TEXT_FONT_SOURCE}/DejaVuSans.ttf)
  execute_process(COMMAND ${BRISQUEL_FONTTOOLS_PYTHON3} -c "import fontTools.subset"
    RESULT_VARIABLE _fonttools_status OUTPUT_QUIET ERROR_QUIET)
  if(_fonttools_status EQUAL 0)
    set(BRISQUEL_HAVE_TEXT_FONT_TOOLS ON)
  endif()
endif()
if(NOT BRISQUEL_HAVE_TEXT_FONT_TOOLS)
  message(WARNING "No fontTools for /usr/bin/python3 or no DejaVu Sans: the editor's text comes from the system's font (run scripts/setup.sh)")
endif()
function(brisquel_add_text_font target folder)
  add_custom_command(OUTPUT "${folder}/BrisquelSans.ttf" "${folder}/BrisquelSans-Bold.ttf"
    COMMAND ${BRISQUEL_FONTTOOLS_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/make_text_fonts.py
      "${folder}" ${BRISQUEL_TEXT_FONT_SOURCE}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make_text_fonts.py ${BRISQUEL_TEXT_FONT_SOURCE}/DejaVuSans.ttf
      ${BRISQUEL_TEXT_FONT_SOURCE}/DejaVuSans-Bold.ttf
    COMMENT "Writing the editor's text font into ${folder}"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${folder}/BrisquelSans.ttf")
endfunction()
