# Configures the update settings fixture with one service address and checks that the module
# takes it (EXPECT accept, the address reaching the build as given) or refuses it (EXPECT refuse).
#   -DFIXTURE=<dir> -DMODULE=<QelUpdateSettings.cmake> -DWORK=<build dir> -DADDRESS=<text> -DEXPECT=accept|refuse
#   -DGENERATOR=<the suite's generator> -DMAKE_PROGRAM=<its build tool>
# The suite's own generator: a machine set up by scripts/install-deps.sh may have no make.
execute_process(
  COMMAND ${CMAKE_COMMAND} --fresh -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -S ${FIXTURE} -B ${WORK}
          -DQEL_UPDATE_SETTINGS_MODULE=${MODULE}
          "-DQEL_UPDATE_SERVICE_ADDRESS=${ADDRESS}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "update service address: [${ADDRESS}]" shown)
if(EXPECT STREQUAL "accept" AND (NOT result EQUAL 0 OR shown EQUAL -1))
  message(FATAL_ERROR "'${ADDRESS}' was refused:\n${output}")
elseif(EXPECT STREQUAL "refuse" AND (result EQUAL 0 OR NOT output MATCHES "QEL_UPDATE_SERVICE_ADDRESS must be"))
  message(FATAL_ERROR "'${ADDRESS}' was not refused:\n${output}")
endif()
message(STATUS "'${ADDRESS}': ${EXPECT}ed")
