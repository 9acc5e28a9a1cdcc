# Where the update check asks and the key its manifests are verified with: build settings,
# empty by default. With either empty the program never contacts a server.
set(QEL_UPDATE_SERVICE_ADDRESS "" CACHE STRING "Update service origin (https://host[:port]), empty for none")
set(QEL_UPDATE_PUBLIC_KEY "" CACHE STRING "Update manifest verification key: 32-byte Ed25519 public key as 64 hex digits, empty for none")

# An origin: https://, a host name, an IPv4 address or an IPv6 address in brackets, and an
# optional port; nothing after it (the program appends its paths) and nothing that would end
# the C++ text it is written into.
set(qel_update_origin "^https://([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?$")
if(NOT QEL_UPDATE_SERVICE_ADDRESS STREQUAL "" AND NOT QEL_UPDATE_SERVICE_ADDRESS MATCHES "${qel_update_origin}")
  message(FATAL_ERROR "QEL_UPDATE_SERVICE_ADDRESS must be an https:// origin without a path, or empty")
endif()
if(NOT QEL_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT QEL_UPDATE_PUBLIC_KEY MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "QEL_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits, or empty")
endif()
string(LENGTH "${QEL_UPDATE_PUBLIC_KEY}" qel_update_key_length)
if(NOT qel_update_key_length EQUAL 0 AND NOT qel_update_key_length EQUAL 64)
  message(FATAL_ERROR "QEL_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits, or empty")
endif()

# The settings reach the code through one generated header, so changing them rebuilds one file.
function(qel_update_settings target)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/UpdateBuildSettings.h.in" "${dir}/UpdateBuildSettings.h" @ONLY)
  target_include_directories(${target} PRIVATE "${dir}")
  target_link_libraries(${target} PUBLIC PkgConfig::SODIUM)
endfunction()
