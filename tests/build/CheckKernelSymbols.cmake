# Checks that an object built for a wider instruction set shares no code with the rest.
#   cmake -DNM=<nm> -DOBJDUMP=<objdump> -DLIBRARY=<static library> -DMEMBER=<object file name>
#         -DALLOWED=<namespace|...> -P CheckKernelSymbols.cmake
# fails when the member defines a weak symbol (an inline function or template copy the
# linker may pick for the whole program) outside the allowed namespaces, or when the code it
# runs as the program starts (its static initialiser, from the headers it includes) holds a
# VEX-encoded instruction. Either would run on CPUs without AVX2 and end the program with an
# illegal instruction.
foreach(var NM OBJDUMP LIBRARY MEMBER ALLOWED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckKernelSymbols.cmake needs -D${var}=...")
  endif()
endforeach()
cmake_policy(VERSION 3.25)

if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "${LIBRARY} does not exist: build it first")
endif()
string(REPLACE "|" ";" ALLOWED "${ALLOWED}")

execute_process(COMMAND "${NM}" -A -C --defined-only --format=posix "${LIBRARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found_member FALSE)
set(faults "")
set(initialisers "")
foreach(line IN LISTS lines)
  # "<library>[<member>]: <name> <type> <value> <size>"; the name may hold blanks.
  if(NOT line MATCHES "\\[${MEMBER}\\]: (.+) ([A-Za-z]) [0-9a-f]*( [0-9a-f]+)?$")
    continue()
  endif()
  set(found_member TRUE)
  set(name "${CMAKE_MATCH_1}")
  set(type "${CMAKE_MATCH_2}")
  if(name MATCHES "^_GLOBAL__sub_I_|^__cxx_global_var_init|__static_initialization_and_destruction")
    list(APPEND initialisers "${name}")
    continue()
  endif()
  # Type information is data (clang's UndefinedBehaviorSanitizer emits it for function types).
  if(NOT type MATCHES "^[WVu]$" OR name MATCHES "^DW\\.ref\\.|^typeinfo (name )?for ")
    continue()
  endif()
  set(inside FALSE)
  foreach(space IN LISTS ALLOWED)
    string(FIND "${name}" "${space}::" at)
    if(at GREATER_EQUAL 0)
      set(inside TRUE)
    endif()
  endforeach()
  if(NOT inside)
    string(APPEND faults "\n  ${MEMBER} shares ${name} (${type})")
  endif()
endforeach()

if(NOT found_member)
  message(FATAL_ERROR "${LIBRARY} has no member ${MEMBER}")
endif()

# The start-up code (the static initialiser and what it calls: g++'s
# __static_initialization_and_destruction_0, clang's __cxx_global_var_init), by the names in the
# symbol table, which objdump takes. Every VEX-encoded instruction's mnemonic starts with "v"
# (vmovaps, vzeroupper, ...).
set(mangled "")
if(initialisers)
  execute_process(COMMAND "${NM}" -A --defined-only --format=posix "${LIBRARY}" OUTPUT_VARIABLE raw)
  string(REPLACE ";" "\\;" raw "${raw}")
  string(REPLACE "\n" ";" raw "${raw}")
  foreach(line IN LISTS raw)
    if(line MATCHES "\\[${MEMBER}\\]: ([^ ]*(_GLOBAL__sub_I_|__cxx_global_var_init|__static_initialization_and_destruction)[^ ]*) ")
      list(APPEND mangled "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES mangled)
foreach(name IN LISTS mangled)
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "--disassemble=${name}" "${LIBRARY}"
                  OUTPUT_VARIABLE code RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${errors}")
  endif()
  string(REPLACE ";" "\\;" code "${code}")
  string(REPLACE "\n" ";" code "${code}")
  # Other members have functions of the same name (clang's are not unique): only this one's.
  set(in_member FALSE)
  foreach(line IN LISTS code)
    if(line MATCHES "^([^ ]+): +file format ")
      string(COMPARE EQUAL "${CMAKE_MATCH_1}" "${MEMBER}" in_member)
    elseif(in_member AND (line MATCHES "^ +[0-9a-f]+:\t(v[a-z0-9]+)( |$)" OR line MATCHES "%[yz]mm"))
      string(APPEND faults "\n  ${MEMBER} runs an AVX instruction when the program starts (${name}):${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${MEMBER} is not kept to itself (weak symbols outside ${ALLOWED}, or AVX at start-up):${faults}")
endif()
message(STATUS "${MEMBER}: every shared copy lies in ${ALLOWED}")
