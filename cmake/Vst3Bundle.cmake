# brisquel_add_vst3_bundle(<target> NAME <name> [OUTPUT_DIR <folder>] [HEADERS_ONLY] SOURCES <files...>)
# Builds the VST3 module <folder>/<name>.vst3/Contents/x86_64-linux/<name>.so (no "lib" prefix;
# <folder> defaults to the build tree's "vst3" folder) with the platform's module entry; with
# HEADERS_ONLY, from the SDK's interface headers alone (the sources define every entry point). The
# module exports GetPluginFactory, ModuleEntry, ModuleExit, InitDll and ExitDll, and the VST2 entries
# VSTPluginMain and MAIN when it defines them, and nothing else.
# The bundle folder is the target's property BRISQUEL_BUNDLE_DIR.
set(BRISQUEL_VST3_EXPORTS_MAP ${PROJECT_SOURCE_DIR}/platform/vst3/exports.map)

# Link options that make the module quicker to load: optimised hash tables, no library that no
# symbol is taken from, the sections nothing reaches from the exported entry points and the static
# initialisers left out, and the ~50,000 relative relocations packed (DT_RELR, glibc 2.36 and
# binutils 2.38 onwards) instead of one 24-byte record each.
include(CheckLinkerFlag)
set(BRISQUEL_FAST_LOAD_LINK_OPTIONS -Wl,-O1 -Wl,--hash-style=gnu -Wl,--as-needed -Wl,--gc-sections)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" BRISQUEL_LINKER_PACKS_RELATIVE_RELOCS)
if(BRISQUEL_LINKER_PACKS_RELATIVE_RELOCS)
  list(APPEND BRISQUEL_FAST_LOAD_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
endif()

function(brisquel_add_vst3_bundle target)
  cmake_parse_arguments(BUNDLE "HEADERS_ONLY" "NAME;OUTPUT_DIR" "SOURCES" ${ARGN})
  if(NOT BUNDLE_NAME)
    message(FATAL_ERROR "brisquel_add_vst3_bundle(${target}): NAME is required")
  endif()
  if(NOT BUNDLE_OUTPUT_DIR)
    set(BUNDLE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/vst3)
  endif()
  set(_bundle "${BUNDLE_OUTPUT_DIR}/${BUNDLE_NAME}.vst3")
  add_library(${target} MODULE ${BUNDLE_SOURCES})
  if(BUNDLE_HEADERS_ONLY)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:vst3sdk,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:vst3sdk,INTERFACE_COMPILE_DEFINITIONS>)
  else()
    target_link_libraries(${target} PRIVATE platform_vst3_entry platform_vst3)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${BUNDLE_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${_bundle}/Contents/x86_64-linux"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${BRISQUEL_VST3_EXPORTS_MAP}
    BRISQUEL_BUNDLE_DIR "${_bundle}")
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${BRISQUEL_VST3_EXPORTS_MAP} -Wl,--no-undefined
    ${BRISQUEL_FAST_LOAD_LINK_OPTIONS})
endfunction()

# brisquel_add_bundle_resources(<target> FROM <folder> [ENGINES <engine targets...>])
# Copies every file under <folder> into the bundle's Contents/Resources/ (keeping sub-folders)
# and each engine library into Contents/Resources/Engines/, whenever they change.
function(brisquel_add_bundle_resources target)
  cmake_parse_arguments(RES "" "FROM" "ENGINES" ${ARGN})
  get_target_property(_bundle ${target} BRISQUEL_BUNDLE_DIR)
  set(_resources "${_bundle}/Contents/Resources")
  set(_outputs)
  if(RES_FROM)
    # Also watched while the folder is still missing: files added later are picked up.
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${RES_FROM}/*)
    foreach(_file IN LISTS _files)
      file(RELATIVE_PATH _relative ${RES_FROM} ${_file})
      set(_output "${_resources}/${_relative}")
      get_filename_component(_folder "${_output}" DIRECTORY)
      add_custom_command(OUTPUT "${_output}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_folder}"
        COMMAND ${CMAKE_COMMAND} -E copy "${_file}" "${_output}"
        DEPENDS "${_file}"
        COMMENT "Copying ${_relative} into the ${target} bundle"
        VERBATIM)
      list(APPEND _outputs "${_output}")
    endforeach()
  endif()
  foreach(_engine IN LISTS RES_ENGINES)
    # Engine libraries are named <target>.so (no "lib" prefix).
    set(_output "${_resources}/Engines/${_engine}.so")
    add_custom_command(OUTPUT "${_output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${_resources}/Engines"
      COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${_engine}>" "${_output}"
      DEPENDS ${_engine}
      COMMENT "Copying ${_engine} into the ${target} bundle"
      VERBATIM)
    list(APPEND _outputs "${_output}")
  endforeach()
  add_custom_target(${target}_resources DEPENDS ${_outputs})
  add_dependencies(${target} ${target}_resources)
endfunction()

# brisquel_install_vst3_bundle(<target>)
# Installs what the bundle ships (the module and Contents/Resources; nothing else that may lie in
# the build tree's copy): into BRISQUEL_VST3_INSTALL_DIR (component "vst3"), or into
# <prefix>/lib/vst3 (component "vst3-system"). Plain `cmake --install` takes the first, or the second
# with BRISQUEL_INSTALL_SYSTEM_WIDE; either component can be asked for by name.
function(brisquel_install_vst3_bundle target)
  get_target_property(_bundle ${target} BRISQUEL_BUNDLE_DIR)
  get_filename_component(_name "${_bundle}" NAME)
  if(BRISQUEL_INSTALL_SYSTEM_WIDE)
    set(_user_default EXCLUDE_FROM_ALL)
    set(_system_default)
  else()
    set(_user_default)
    set(_system_default EXCLUDE_FROM_ALL)
  endif()
  set(_parts "${_bundle}/Contents/x86_64-linux" "${_bundle}/Contents/Resources")
  install(DIRECTORY ${_parts} DESTINATION "${BRISQUEL_VST3_INSTALL_DIR}/${_name}/Contents" USE_SOURCE_PERMISSIONS
    COMPONENT vst3 ${_user_default})
  install(DIRECTORY ${_parts} DESTINATION "lib/vst3/${_name}/Contents" USE_SOURCE_PERMISSIONS
    COMPONENT vst3-system ${_system_default})
endfunction()
