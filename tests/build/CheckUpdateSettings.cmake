# Configures the update settings fixture with one service address and checks that the module
# takes it (EXPECT accept, the address reaching the build as given) or refuses it (EXPECT refuse).
#   -DFIXTURE=<dir> -DMODULE=<QelUpdateSettings.cmake> -DWORK=<build dir> -DADDRESS=<text> -DEXPECT=accept|refuse
execute_process(
  COMMAND ${CMAKE_COMMAND} --fresh -S ${FIXTURE} -B ${WORK} -DQEL_UPDATE_SETTINGS_MODULE=${MODULE}
          "-DQEL_UPDATE_SERVICE_ADDRESS=${ADDRESS}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "update service address: [${ADDRESS}]" shown)
if(EXPECT STREQUAL "accept" AND (NOT result EQUAL 0 OR shown EQUAL -1))
  message(FATAL_ERROR "'${ADDRESS}' was refused:\n${output}")
elseif(EXPECT STREQUAL "refuse" AND (result EQUAL 0 OR NOT output MATCHES "QEL_UPDATE_SERVICE_ADDRESS must be"))
  message(FATAL_ERROR "'${ADDRESS}' was not refused:\n${output}")
endif()
message(STATUS "'${ADDRESS}': ${EXPECT}ed")
