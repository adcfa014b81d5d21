# A second static JUCE library for the host tools only: JUCE's plug-in hosting (VST3) and audio
# formats on top of norvane_juce. The plug-in module never links it. Only these two modules compile
# here: the modules they share with norvane_juce (core to gui_extra, audio_basics) are norvane_juce's
# objects, linked after this library. Compiling them a second time built the same code again (on
# Linux the two libraries' settings differ only in the hosting switches, which only
# juce_audio_processors reads, and in module-availability flags that only other platforms' code
# reads), doubling the JUCE part of a clean build, juce_gui_basics being its longest step.
add_library(norvane_juce_host STATIC EXCLUDE_FROM_ALL)
set(_juce_host_modules juce_audio_formats juce_audio_processors)
foreach(_m IN LISTS _juce_host_modules)
  # The module's own sources, without those of the modules it depends on.
  get_target_property(_sources juce::${_m} INTERFACE_SOURCES)
  target_sources(norvane_juce_host PRIVATE ${_sources})
  # Consumers see the module headers and definitions, not the module sources.
  target_include_directories(norvane_juce_host SYSTEM PUBLIC
    $<TARGET_PROPERTY:juce::${_m},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(norvane_juce_host PUBLIC
    $<TARGET_PROPERTY:juce::${_m},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
# The plug-in SDKs' headers juce_audio_processors compiles with (header-only targets of JUCE's package).
target_link_libraries(norvane_juce_host PRIVATE juce::juce_vst3_headers juce::juce_lilv_headers juce::juce_ara_headers)
# norvane_juce's modules, settings and system libraries, plus VST3 hosting.
target_link_libraries(norvane_juce_host PUBLIC norvane_juce)
target_compile_definitions(norvane_juce_host PUBLIC
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0)
set_target_properties(norvane_juce_host PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
