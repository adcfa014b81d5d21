# One static, position-independent JUCE library built from Debian's JUCE CMake package, so that
# the plug-in module, the tools and the test binaries link the module sources compiled once.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(norvane_juce STATIC EXCLUDE_FROM_ALL)
set(_juce_modules
  juce_core juce_cryptography juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_opengl juce_audio_basics juce_audio_devices)
foreach(_m IN LISTS _juce_modules)
  target_link_libraries(norvane_juce PRIVATE juce::${_m})
endforeach()
target_link_libraries(norvane_juce PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# The web browser component includes the GTK and WebKitGTK headers; JUCE opens both libraries at
# run time (in the browser's child process), so nothing links against them and a machine without
# them only shows a blank page.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NORVANE_WEBKIT REQUIRED webkit2gtk-4.0 gtk+-x11-3.0)
target_include_directories(norvane_juce SYSTEM PRIVATE ${NORVANE_WEBKIT_INCLUDE_DIRS})
target_compile_options(norvane_juce PRIVATE ${NORVANE_WEBKIT_CFLAGS_OTHER})
set(_juce_defs
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0)
target_compile_definitions(norvane_juce PUBLIC ${_juce_defs})
set_target_properties(norvane_juce PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# Under UndefinedBehaviorSanitizer: JUCE's GIF decoder indexes one of its tables with -2 when it
# reads its built-in dragging-hand cursor, so every editor that asks for that cursor would stop
# there. JUCE's own code is built without the array bounds check; ours keeps it.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
  target_compile_options(norvane_juce PRIVATE -fno-sanitize=bounds)
endif()
# JUCE's OpenGL context never frees the visual it asks GLX for: every link that takes this library
# routes that call through a wrapper that keeps at most one alive.
target_sources(norvane_juce PRIVATE ${CMAKE_CURRENT_LIST_DIR}/juce/GlxVisuals.cpp)
target_link_options(norvane_juce INTERFACE "LINKER:--wrap=glXGetVisualFromFBConfig")
# JUCE's X11 window system runs gsettings or dconf in a child process for the desktop's theme and
# display scale, and the first editor's open waits for it: those three queries are refused
# (juce/WindowSystemQueries.cpp); every other command starts as before.
target_sources(norvane_juce PRIVATE ${CMAKE_CURRENT_LIST_DIR}/juce/WindowSystemQueries.cpp)
target_link_options(norvane_juce INTERFACE "LINKER:--wrap=_ZN4juce12ChildProcess5startERKNS_6StringEi")
# Consumers see the module headers and definitions, not the module sources.
foreach(_m IN LISTS _juce_modules)
  target_include_directories(norvane_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce::${_m},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(norvane_juce INTERFACE
    $<TARGET_PROPERTY:juce::${_m},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
# System libraries the modules need, without the module targets themselves (their sources would
# otherwise compile again into every consumer). A static library hands its private links on to
# what links it: those are taken away, the list below names each system library.
get_target_property(_juce_interface norvane_juce INTERFACE_LINK_LIBRARIES)
list(FILTER _juce_interface EXCLUDE REGEX "^\\$<LINK_ONLY:juce::")
set_property(TARGET norvane_juce PROPERTY INTERFACE_LINK_LIBRARIES ${_juce_interface})
set(_juce_system_libs)
foreach(_m IN LISTS _juce_modules)
  get_target_property(_libs juce::${_m} INTERFACE_LINK_LIBRARIES)
  foreach(_lib IN LISTS _libs)
    if(_lib AND NOT _lib MATCHES "^(juce::)?juce_")
      list(APPEND _juce_system_libs ${_lib})
    endif()
  endforeach()
endforeach()
list(APPEND _juce_system_libs juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
list(REMOVE_DUPLICATES _juce_system_libs)
message(STATUS "JUCE system libraries: ${_juce_system_libs}")
# OpenGL, zlib, FreeType (juce_graphics), the image codecs and ALSA (juce_audio_devices) come
# through norvane_lazy_system_libs (platform/CMakeLists.txt), which the plug-in module binds lazily.
set(NORVANE_JUCE_LAZY_SYSTEM_LIBS ${_juce_system_libs})
list(FILTER NORVANE_JUCE_LAZY_SYSTEM_LIBS INCLUDE REGEX "^(GL|z|juce::pkgconfig_.*)$")
list(REMOVE_ITEM _juce_system_libs ${NORVANE_JUCE_LAZY_SYSTEM_LIBS})
target_link_libraries(norvane_juce INTERFACE ${_juce_system_libs} norvane_lazy_system_libs)
