# A second static JUCE library for the host tools only: JUCE's plug-in hosting (VST3) and audio
# formats on top of the modules norvane_juce has. The plug-in module never links it.
add_library(norvane_juce_host STATIC EXCLUDE_FROM_ALL)
set(_juce_host_modules
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_formats juce_audio_processors)
foreach(_m IN LISTS _juce_host_modules)
  target_link_libraries(norvane_juce_host PRIVATE juce::${_m})
endforeach()
target_link_libraries(norvane_juce_host PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# The same settings as norvane_juce, plus VST3 hosting (the SDK headers come with the module).
get_target_property(_juce_host_defs norvane_juce COMPILE_DEFINITIONS)
target_compile_definitions(norvane_juce_host PUBLIC ${_juce_host_defs}
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0)
set_target_properties(norvane_juce_host PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# Consumers see the module headers and definitions, not the module sources.
foreach(_m IN LISTS _juce_host_modules)
  target_include_directories(norvane_juce_host SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce::${_m},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(norvane_juce_host INTERFACE
    $<TARGET_PROPERTY:juce::${_m},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
set(_juce_host_system_libs)
foreach(_m IN LISTS _juce_host_modules)
  get_target_property(_libs juce::${_m} INTERFACE_LINK_LIBRARIES)
  foreach(_lib IN LISTS _libs)
    if(_lib AND NOT _lib MATCHES "^(juce::)?juce_")
      list(APPEND _juce_host_system_libs ${_lib})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _juce_host_system_libs)
message(STATUS "JUCE host system libraries: ${_juce_host_system_libs}")
target_link_libraries(norvane_juce_host INTERFACE ${_juce_host_system_libs} juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
