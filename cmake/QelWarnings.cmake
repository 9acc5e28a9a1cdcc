option(QEL_WERROR "Treat warnings in our own code as errors" ON)

# Warnings for our own targets. JUCE's headers come in as SYSTEM headers and its sources are
# compiled in the JUCE builds with their own flags, so these apply to our code only.
function(qel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
                                           $<$<BOOL:${QEL_WERROR}>:-Werror>)
  if(NOT QEL_SANITIZE STREQUAL "")
    # The sanitizers' instrumentation makes GCC 12 guess "maybe uninitialized" inside the
    # standard library (std::regex, std::function); still shown, no longer fatal there.
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
  endif()
  set_target_properties(${target} PROPERTIES QEL_OWN_CODE TRUE)
endfunction()
