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
  if(name MATCHES "^_GLOBAL__sub_I_")
    list(APPEND initialisers "${name}")
    continue()
  endif()
  if(NOT type MATCHES "^[WVu]$" OR name MATCHES "^DW\\.ref\\.")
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

# Every VEX-encoded instruction's mnemonic starts with "v" (vmovaps, vzeroupper, ...).
foreach(name IN LISTS initialisers)
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "--disassemble=${name}" "${LIBRARY}"
                  OUTPUT_VARIABLE code RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${errors}")
  endif()
  string(REPLACE ";" "\\;" code "${code}")
  string(REPLACE "\n" ";" code "${code}")
  foreach(line IN LISTS code)
    if(line MATCHES "^ +[0-9a-f]+:\t(v[a-z0-9]+)( |$)" OR line MATCHES "%[yz]mm")
      string(APPEND faults "\n  ${MEMBER} runs an AVX instruction when the program starts (${name}):${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "weak symbols outside ${ALLOWED}:${faults}")
endif()
message(STATUS "${MEMBER}: every shared copy lies in ${ALLOWED}")
