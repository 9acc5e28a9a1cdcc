option(QEL_WERROR "Treat warnings in our own code as errors (g++)" ON)

# Warnings for our own targets. JUCE's headers come in as SYSTEM headers and its sources are
# compiled in the JUCE builds with their own flags, so these apply to our code only.
function(qel_warnings target)
  # Errors under g++, the compiler the build ships with and is kept warning-free for; other
  # compilers (clang for the fuzzers) show their own extra warnings without failing.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
                                           $<$<AND:$<BOOL:${QEL_WERROR}>,$<CXX_COMPILER_ID:GNU>>:-Werror>)
  if(NOT QEL_SANITIZE STREQUAL "")
    # The sanitizers' instrumentation makes GCC 12 guess "maybe uninitialized" inside the
    # standard library (std::regex, std::function); still shown, no longer fatal there.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  endif()
  set_target_properties(${target} PROPERTIES QEL_OWN_CODE TRUE)
endfunction()
