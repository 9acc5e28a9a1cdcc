# JUCE's plug-in client (juce_audio_plugin_client), compiled from a patched copy.
#
# JUCE 7.0.5's VST3 wrapper trusts the length of its private-data trailer in a host's component
# state (see the patch's own header). The plug-in therefore compiles the client module from a
# copy of the installed module in the build folder, with that one patch applied, and nothing
# else of JUCE changes. A configure after a JUCE update fails here when the patch no longer
# applies: check whether the new JUCE still needs it, then mend or drop the patch.
set(QEL_JUCE_CLIENT_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-state-trailer-length.patch")

function(qel_patch_juce_plugin_client)
  find_program(QEL_PATCH_PROGRAM patch REQUIRED)
  get_target_property(modules juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
  set(original "${modules}/juce_audio_plugin_client")
  set(root "${CMAKE_BINARY_DIR}/juce-patched")
  set(staging "${root}/staging")
  set(copy "${root}/modules/juce_audio_plugin_client")

  # Patch a fresh copy every configure, so that a patch that no longer applies is always seen.
  file(REMOVE_RECURSE "${staging}")
  file(COPY "${original}" DESTINATION "${staging}")
  execute_process(
    COMMAND "${QEL_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1
            -i "${QEL_JUCE_CLIENT_PATCH}"
    WORKING_DIRECTORY "${staging}/juce_audio_plugin_client"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${QEL_JUCE_CLIENT_PATCH} does not apply to ${original} (JUCE ${JUCE_VERSION}):\n"
                        "${output}\nThe patch is for JUCE 7.0.5; see cmake/QelJucePluginClient.cmake.")
  endif()

  # Only files whose content changed are written, so a configure does not rebuild the wrapper.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staging}/juce_audio_plugin_client"
       "${staging}/juce_audio_plugin_client/*")
  foreach(file IN LISTS files)
    get_filename_component(folder "${copy}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${staging}/juce_audio_plugin_client/${file}" "${copy}/${file}" ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE "${staging}")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${QEL_JUCE_CLIENT_PATCH}" "${original}/VST3/juce_VST3_Wrapper.cpp")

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
