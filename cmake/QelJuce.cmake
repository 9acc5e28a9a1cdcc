# The JUCE modules are compiled once, into qel_juce, which the program, the tools and
# the tests share. The plug-in target compiles its own copy (JUCE's plug-in client
# needs its own settings).
set(QEL_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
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

set(QEL_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)

add_library(qel_juce STATIC)
foreach(module IN LISTS QEL_JUCE_MODULES)
  target_link_libraries(qel_juce PRIVATE juce::${module})
  list(APPEND QEL_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_link_libraries(qel_juce PUBLIC juce::juce_recommended_config_flags)
# JUCE adds these to its own app and plug-in targets only; Debian's build uses the system
# image libraries and libjack's header.
target_link_libraries(qel_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# The update check reaches https:// addresses through libcurl (JUCE's own HTTP client on
# Linux speaks only http://).
target_link_libraries(qel_juce PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
target_compile_definitions(qel_juce PUBLIC ${QEL_JUCE_DEFINITIONS} $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1>)
target_compile_options(qel_juce PRIVATE -w)
target_compile_options(qel_juce PUBLIC -Wno-dangling-pointer)
# Consumers see the module headers and the module flags, but not the module sources.
target_include_directories(qel_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(qel_juce INTERFACE
  $<TARGET_PROPERTY:qel_juce,COMPILE_DEFINITIONS>)
