option(QEL_WERROR "Treat warnings in our own code as errors" ON)

# Warnings for our own targets. JUCE's headers come in as SYSTEM headers and its sources are
# compiled in the JUCE builds with their own flags, so these apply to our code only.
function(qel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
                                           $<$<BOOL:${QEL_WERROR}>:-Werror>)
  set_target_properties(${target} PROPERTIES QEL_OWN_CODE TRUE)
endfunction()
