# JUCE's plug-in client (juce_audio_plugin_client), compiled from a patched copy.
#
# Two faults of JUCE 7.0.5's VST3 wrapper are mended by the patches in cmake/patches (see each
# patch's own header): it trusts the length of its private-data trailer in a host's component
# state, and the buffer mapping it runs in every process call (juce_VST3Common.h, a header of
# juce_audio_processors) allocates on the audio thread. The plug-in therefore compiles the
# client module from a copy of the installed module in the build folder, and the copied
# wrapper includes a patched copy of that one header beside it; nothing else of JUCE changes.
# A configure after a JUCE update fails here when a patch no longer applies: check whether the
# new JUCE still needs it, then mend or drop the patch.
# Paths in the first are within the client module, in the second within the modules' folder.
set(QEL_JUCE_TRAILER_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-state-trailer-length.patch")
set(QEL_JUCE_MAPPING_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-input-mapping-by-reference.patch")

# Applies patch to the copies in folder, or fails the configure.
function(qel_apply_juce_patch patch folder modules)
  execute_process(
    COMMAND "${QEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1 -i "${patch}"
    WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${patch} does not apply to JUCE's modules in ${modules} (JUCE ${JUCE_VERSION}):\n"
                        "${output}\nThe patch is for JUCE 7.0.5; see cmake/QelJucePluginClient.cmake.")
  endif()
endfunction()

function(qel_patch_juce_plugin_client)
  find_program(QEL_PATCH_PROGRAM patch REQUIRED)
  get_target_property(modules juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
  set(original "${modules}/juce_audio_plugin_client")
  set(header "juce_audio_processors/format_types/juce_VST3Common.h")
  set(root "${CMAKE_BINARY_DIR}/juce-patched")
  set(staging "${root}/staging")
  set(copy "${root}/modules/juce_audio_plugin_client")

  # Patch fresh copies every configure, so that a patch that no longer applies is always seen.
  file(REMOVE_RECURSE "${staging}")
  file(COPY "${original}" DESTINATION "${staging}")
  get_filename_component(header_folder "${staging}/${header}" DIRECTORY)
  file(MAKE_DIRECTORY "${header_folder}")
  file(COPY_FILE "${modules}/${header}" "${staging}/${header}")
  qel_apply_juce_patch("${QEL_JUCE_TRAILER_PATCH}" "${staging}/juce_audio_plugin_client" "${modules}")
  qel_apply_juce_patch("${QEL_JUCE_MAPPING_PATCH}" "${staging}" "${modules}")

  # Only files whose content changed are written, so a configure does not rebuild the wrapper.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staging}" "${staging}/*")
  foreach(file IN LISTS files)
    get_filename_component(folder "${root}/modules/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${staging}/${file}" "${root}/modules/${file}" ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE "${staging}")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${QEL_JUCE_TRAILER_PATCH}" "${QEL_JUCE_MAPPING_PATCH}" "${original}/VST3/juce_VST3_Wrapper.cpp" "${modules}/${header}")

  # The wrapper and the shared code take their client sources from the copy.
  string(LENGTH "${original}/" prefix_length)
  foreach(target juce_audio_plugin_client_VST3 juce_audio_plugin_client_utils)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    set(patched)
    foreach(source IN LISTS sources)
      string(FIND "${source}" "${original}/" at)
      if(NOT at EQUAL 0)
        message(FATAL_ERROR "${target} compiles ${source}, outside ${original}")
      endif()
      string(SUBSTRING "${source}" ${prefix_length} -1 relative)
      list(APPEND patched "${copy}/${relative}")
    endforeach()
    set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${patched}")
  endforeach()
  set(QEL_JUCE_CLIENT_MODULES "${root}/modules" PARENT_SCOPE)
endfunction()

# For juce_add_plugin's target (qel_plugin_juce calls it): the module's own headers, which its
# sources include by <juce_audio_plugin_client/...>, come from the copy too, ahead of JUCE's
# folder, so that each is seen once. The wrapper targets take the shared code's folders.
function(qel_plugin_client_includes target)
  target_include_directories(${target} BEFORE PRIVATE "${QEL_JUCE_CLIENT_MODULES}")
endfunction()

qel_patch_juce_plugin_client()
