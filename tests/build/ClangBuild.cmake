# Configures the project with clang-16 in a folder of its own and builds the sound layer there,
# then checks the AVX2 kernel's object as clang made it.
#   cmake -DSOURCE=<repository> -DBINARY=<folder> [-DLAUNCHER=<ccache>] -DNM=<nm> -DOBJDUMP=<objdump>
#         -DKERNEL_CHECK=<CheckKernelSymbols.cmake> -P ClangBuild.cmake
foreach(var SOURCE BINARY NM OBJDUMP KERNEL_CHECK)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "ClangBuild.cmake needs -D${var}=...")
  endif()
endforeach()
cmake_policy(VERSION 3.25)
find_program(CXX clang++-16)
find_program(CC clang-16)
if(NOT CXX OR NOT CC)
  message(FATAL_ERROR "clang-16 is not installed (scripts/install-deps.sh installs it)")
endif()

set(launcher "")
if(LAUNCHER)
  set(launcher -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
# Only what the sound layer needs: no tests, tools or benchmarks, and no JUCE build, which a
# static library does not need before it is linked.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -G Ninja -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} ${launcher}
          -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option -DCMAKE_OPTIMIZE_DEPENDENCIES=ON
          -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with ${CXX} failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY}" --target qel_sound -j 4 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the sound layer does not build with ${CXX}")
endif()

set(library "${BINARY}/source/sound/libqel_sound.a")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DNM=${NM} -DOBJDUMP=${OBJDUMP} -DLIBRARY=${library} -DMEMBER=SynthVoiceLanesAvx2.cpp.o
          "-DALLOWED=qel_chords::simd8|qel_chords::voice_lanes_avx2" -P "${KERNEL_CHECK}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the AVX2 kernel built by ${CXX} shares code with the rest")
endif()
message(STATUS "the sound layer builds with ${CXX}")
