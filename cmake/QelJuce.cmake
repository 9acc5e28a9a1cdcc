# How JUCE is built and seen.
#
# JUCE modules are source code: every target that links a juce::juce_* module compiles its own
# copy of it, under that target's settings. So the layers never link a module; instead:
#
# - qel_juce_options (interface): JUCE's headers (SYSTEM) and the one set of module options.
# - qel_juce_standalone (static): the modules compiled once under those options, for every
#   binary of the standalone kind: the program, the tools, the tests, the benchmarks.
# - The plug-in's own JUCE: juce_add_plugin's target is a static "SharedCode" library that
#   compiles the modules plus the plug-in client with its JucePlugin_* settings, and the VST3
#   wrapper links it (JUCE's plug-in targets always work this way). qel_plugin_juce() gives it
#   the same module list and the same options.
# - qel_juce (interface): what a layer links. It carries qel_juce_options, and puts the JUCE
#   build of the final binary on the link line after the layer.
#
# So the layers are compiled once, under the options every JUCE build here uses, and each
# binary holds exactly one compiled JUCE. No JUCE 7.0.5 module reads JUCE_STANDALONE_APPLICATION;
# the two builds differ in the plug-in client and its JucePlugin_* settings, none of which
# changes a class layout. What does (debug checks and leak detectors, which classes exist) is
# in the options and must stay the same for both. qel_check_one_juce() fails the configure when
# a target of ours would compile a JUCE copy of its own.
set(QEL_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)

set(QEL_JUCE_OPTIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  # As JUCE's own targets define them: JUCE_DEBUG, and with it the leak detectors' members,
  # follows these.
  $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
  JUCE_WEB_BROWSER=0
  # The update check reaches https:// addresses through libcurl (JUCE's own HTTP client on
  # Linux speaks only http://).
  JUCE_USE_CURL=1
  # Debian strips JUCE's bundled codecs.
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  JUCE_PLUGINHOST_VST3=1
  JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0)
foreach(module IN LISTS QEL_JUCE_MODULES)
  list(APPEND QEL_JUCE_OPTIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

add_library(qel_juce_options INTERFACE)
target_include_directories(qel_juce_options SYSTEM INTERFACE
  $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(qel_juce_options INTERFACE ${QEL_JUCE_OPTIONS})
target_link_libraries(qel_juce_options INTERFACE juce::juce_recommended_config_flags)

add_library(qel_juce_standalone STATIC)
foreach(module IN LISTS QEL_JUCE_MODULES)
  target_link_libraries(qel_juce_standalone PRIVATE juce::${module})
endforeach()
target_link_libraries(qel_juce_standalone PUBLIC qel_juce_options
  # JUCE adds these to its own app and plug-in targets only; Debian's build uses the system
  # image libraries and libjack's header, and libcurl for JUCE_USE_CURL.
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
# Read by no module today; said for what this build is.
target_compile_definitions(qel_juce_standalone PRIVATE JUCE_STANDALONE_APPLICATION=1)
# JUCE's own code: not ours to keep warning-free.
target_compile_options(qel_juce_standalone PRIVATE -w)

# What a library of ours that calls JUCE links: the headers and options, and, on the link line
# after it, the JUCE build of the binary it ends up in. A binary names its build in the
# QEL_JUCE_BUILD property (the plug-in does, through qel_plugin_juce); every other binary gets
# qel_juce_standalone. Naming the build here rather than in each binary keeps it after every
# library that needs it, which a static link requires.
add_library(qel_juce INTERFACE)
target_link_libraries(qel_juce INTERFACE qel_juce_options
  "$<LINK_ONLY:$<IF:$<BOOL:$<TARGET_PROPERTY:QEL_JUCE_BUILD>>,$<TARGET_PROPERTY:QEL_JUCE_BUILD>,qel_juce_standalone>>")
# Silences one GCC 12 warning inside JUCE's headers, not in ours (see the header). Only on our
# own targets (qel_warnings marks them): a JUCE module source must be compiled with nothing
# included before it.
target_compile_options(qel_juce INTERFACE
  "$<$<BOOL:$<TARGET_PROPERTY:QEL_OWN_CODE>>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/include/QelJuceWarnings.h>")

# The standalone program (to come): a JUCE app target that compiles no JUCE of its own.
#
#   juce_add_gui_app(qel_program PRODUCT_NAME "Qel Chords" VERSION ${PROJECT_VERSION} ...)
#   target_link_libraries(qel_program PRIVATE qel_app qel_app_standalone ...)
#
# Tools, tests and benchmarks are plain add_executable targets linking the layers they use.
# None of them links a juce::juce_* module or a JUCE build by name: qel_juce brings
# qel_juce_standalone.

# The plug-in (to come): call this on juce_add_plugin's target, right after it:
#
#   juce_add_plugin(qel_plugin PRODUCT_NAME "Qel Chords" VERSION ${PROJECT_VERSION} FORMATS VST3 ...)
#   qel_plugin_juce(qel_plugin)
#
# It compiles the modules into the plug-in's shared code under the common options, makes that
# the JUCE build of the plug-in's binaries, and links the layers the plug-in may use
# (qel_plugin_layers, which the symbol check in tests/build covers). Keep the plug-in's own
# code in a layer library (warnings as errors, common options) linked here too; the
# juce_add_plugin target then compiles JUCE only.
# The plug-in client module itself comes from a patched copy (see the file).
include(${CMAKE_CURRENT_LIST_DIR}/QelJucePluginClient.cmake)

function(qel_plugin_juce target)
  get_target_property(is_plugin ${target} JUCE_IS_PLUGIN)
  if(NOT is_plugin)
    message(FATAL_ERROR "qel_plugin_juce: ${target} is not a juce_add_plugin target")
  endif()
  foreach(module IN LISTS QEL_JUCE_MODULES)
    target_link_libraries(${target} PRIVATE juce::${module})
  endforeach()
  target_link_libraries(${target} PUBLIC qel_juce_options PRIVATE qel_plugin_layers
                        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
  qel_plugin_client_includes(${target})
  # No VST2 plug-in to replace (and no VST2 SDK): the VST3 classes keep JUCE's own class ids.
  target_compile_definitions(${target} PUBLIC JUCE_VST3_CAN_REPLACE_VST2=0)
  get_target_property(wrappers ${target} JUCE_ACTIVE_PLUGIN_TARGETS)
  set_target_properties(${target} ${wrappers} PROPERTIES QEL_JUCE_BUILD ${target})
  # The shared code and its wrappers compile JUCE's modules and the plug-in client by design.
  set_property(GLOBAL APPEND PROPERTY QEL_PLUGIN_TARGETS ${target} ${wrappers})

  # The module's dynamic symbol table holds the VST3 entry points and nothing else: no template
  # instance or inline variable of ours or of the standard library that a host's own copy could
  # bind to, or the other way round.
  set(exports "${CMAKE_SOURCE_DIR}/cmake/QelPluginExports.map")
  target_link_options(${wrappers} PRIVATE "LINKER:--version-script=${exports}")
  set_property(TARGET ${wrappers} APPEND PROPERTY LINK_DEPENDS "${exports}")
  # clang's sanitizer runtimes are linked into the executable that loads the module (qel-host),
  # not into the module: JUCE's --no-undefined would refuse the module's calls into them.
  if(NOT QEL_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_link_options(${wrappers} PRIVATE "LINKER:-z,undefs")
  endif()
  # Once every library is linked: the flags below reach each one the module is made of.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL qel_plugin_module_code [[${target}]])")
endfunction()

# g++ gives an inline function's static variable or a static data member of a template (the
# digit table behind std::to_string is one) the binding STB_GNU_UNIQUE; glibc then marks the
# shared object that defines one NODELETE, so the module never left a host's process and its
# statics outlived an unload. -fno-gnu-unique makes them plain weak symbols, which the version
# script above keeps local. clang knows no such binding (it emits weak symbols) and not the flag.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fno-gnu-unique QEL_HAVE_NO_GNU_UNIQUE)

# Compiles every static library the plug-in's shared code reaches, and the shared code and its
# wrappers, with -fno-gnu-unique. The layers are the program's and the tests' too, which is
# harmless: they are no shared objects.
function(qel_plugin_module_code target)
  if(NOT QEL_HAVE_NO_GNU_UNIQUE)
    return()
  endif()
  get_target_property(wrappers ${target} JUCE_ACTIVE_PLUGIN_TARGETS)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending item)
    if(item IN_LIST seen OR NOT TARGET ${item} OR NOT item MATCHES "^qel_" OR item STREQUAL "qel_juce_standalone")
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(type ${item} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${item} LINK_LIBRARIES)
      target_compile_options(${item} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
    endif()
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  target_compile_options(${wrappers} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endfunction()

# Fails the configure when a target of ours other than the two JUCE builds links a
# juce::juce_* module: it would compile a JUCE copy of its own.
function(qel_check_one_juce)
  get_property(plugin_targets GLOBAL PROPERTY QEL_PLUGIN_TARGETS)
  set(dirs "${CMAKE_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      if(NOT target MATCHES "^qel_" OR target STREQUAL "qel_juce_standalone" OR target IN_LIST plugin_targets)
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(links ${target} LINK_LIBRARIES)
      endif()
      foreach(link IN LISTS links)
        if(link MATCHES "^juce::juce_" AND NOT link MATCHES "^juce::juce_recommended_")
          message(FATAL_ERROR "${target} links ${link}, which compiles a copy of JUCE into it: "
                              "link qel_juce (a library) or the layers it uses (a program) instead")
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
