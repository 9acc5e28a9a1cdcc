# Checks the symbols a binary or library defines.
#   cmake -DNM=<nm> -DFILES=<f1|f2...> -DFORBIDDEN=<class|...> -P CheckSymbols.cmake
#       fails when any of the files defines a member, vtable or type info of one of the classes
#       (by its last name, in any namespace).
#   cmake -DNM=<nm> -DFILES=<shared object> -DEXPORTS=<name|...> -P CheckSymbols.cmake
#       fails unless the shared object's dynamic symbol table defines exactly those names.
#   cmake -DNM=<nm> -DFILES=<f1|f2...> -DNO_UNIQUE=1 -P CheckSymbols.cmake
#       fails when any of the files defines a GNU unique symbol (nm's type u), which makes
#       glibc keep a shared object that holds one loaded for good.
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
  set(exported "")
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
    set(type "${CMAKE_MATCH_2}")
    if(DEFINED EXPORTS)
      if(name IN_LIST EXPORTS)
        list(APPEND exported "${name}")
        continue()
      endif()
      execute_process(COMMAND c++filt "${name}" OUTPUT_VARIABLE readable OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(APPEND faults "  ${file} exports ${readable} (${type})\n")
    elseif(NO_UNIQUE)
      if(type STREQUAL "u")
        string(APPEND faults "  ${file} defines the unique symbol ${name}\n")
      endif()
    else()
      foreach(class IN LISTS FORBIDDEN)
        if(name MATCHES "(^|[ :(<])${class}(::|$|[ >,)&*])")
          string(APPEND faults "  ${file} defines ${name}\n")
          break()
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(name IN LISTS EXPORTS)
    if(NOT name IN_LIST exported)
      string(APPEND faults "  ${file} does not export ${name}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Unwanted symbols:\n${faults}")
endif()
message(STATUS "Symbols as expected in: ${FILES}")
