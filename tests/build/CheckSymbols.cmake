# Checks the symbols a binary or library defines.
#   cmake -DNM=<nm> -DFILES=<f1|f2...> -DFORBIDDEN=<class|...> -P CheckSymbols.cmake
#       fails when any of the files defines a member, vtable or type info of one of the classes
#       (by its last name, in any namespace).
#   cmake -DNM=<nm> -DFILES=<shared object> -DEXPORTS=<name|...> -P CheckSymbols.cmake
#       fails when the shared object exports a defined symbol other than those names and the
#       standard library's template instantiations.
foreach(var NM FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckSymbols.cmake needs -D${var}=...")
  endif()
endforeach()
cmake_policy(VERSION 3.25)

# Lists come "|"-separated: ";" does not survive a test's command line.
foreach(var FILES FORBIDDEN EXPORTS)
  if(DEFINED ${var})
    string(REPLACE "|" ";" ${var} "${${var}}")
  endif()
endforeach()

set(faults "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} does not exist: build it first")
  endif()
  if(DEFINED EXPORTS)
    set(nm_args -D --defined-only --format=posix)
  else()
    set(nm_args -C --defined-only --format=posix)
  endif()
  execute_process(COMMAND "${NM}" ${nm_args} "${file}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}: ${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # posix format: "<name> <type> [<value> [<size>]]"; the name may hold blanks once demangled.
    if(NOT line MATCHES "^(.+) ([A-Za-z])( [0-9a-f]+)?( [0-9a-f]+)?$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(DEFINED EXPORTS)
      if(name IN_LIST EXPORTS)
        continue()
      endif()
      execute_process(COMMAND c++filt "${name}" OUTPUT_VARIABLE readable OUTPUT_STRIP_TRAILING_WHITESPACE)
      # A function template's instance reads with its return type first ("double std::...").
      if(readable MATCHES "^(typeinfo (name )?for |vtable for |guard variable for )?([a-z][a-z ]* )?std::")
        continue()
      endif()
      string(APPEND faults "  ${file} exports ${readable}\n")
    else()
      foreach(class IN LISTS FORBIDDEN)
        if(name MATCHES "(^|[ :(<])${class}(::|$|[ >,)&*])")
          string(APPEND faults "  ${file} defines ${name}\n")
          break()
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Unwanted symbols:\n${faults}")
endif()
message(STATUS "Symbols as expected in: ${FILES}")
