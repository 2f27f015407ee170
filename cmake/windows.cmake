# Compiler settings, generated version header and third-party libraries shared by
# every Windows target.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                        _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Wall> $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>)
# Resource scripts are UTF-8 and declare their code page.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

string(REPLACE "." "," ZIVO_FILE_VERSION_COMMAS "${ZIVO_FILE_VERSION}")
string(REPLACE "." "," ZIVO_PRODUCT_VERSION_COMMAS "${ZIVO_PRODUCT_VERSION}")
set(ZIVO_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_SOURCE_DIR}/resources/version.h.in ${ZIVO_GENERATED_DIR}/zivo_version.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/ostrel.manifest.in ${ZIVO_GENERATED_DIR}/ostrel.manifest @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/vetrago.manifest.in ${ZIVO_GENERATED_DIR}/vetrago.manifest @ONLY)

# Resource scripts find the shared fragments and generated files here.
set(ZIVO_RC_INCLUDES ${CMAKE_SOURCE_DIR}/resources ${ZIVO_GENERATED_DIR})

# Windows GUI program without a console, linked statically.
function(zivo_gui_program target)
  target_link_options(${target} PRIVATE -mwindows -municode)
  target_include_directories(${target} PRIVATE ${ZIVO_RC_INCLUDES})
endfunction()

# OpenSSL's libcrypto, cross-built by scripts/build-openssl.sh into the deps cache.
set(ZIVO_OPENSSL_ROOT "${ZIVO_DEPS_DIR}/openssl-${ZIVO_OPENSSL_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
if(NOT EXISTS "${ZIVO_OPENSSL_ROOT}/lib/libcrypto.a")
  message(FATAL_ERROR "OpenSSL ${ZIVO_OPENSSL_VERSION} for ${CMAKE_SYSTEM_PROCESSOR} is missing at "
                      "${ZIVO_OPENSSL_ROOT}; run scripts/setup.sh")
endif()
add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION "${ZIVO_OPENSSL_ROOT}/lib/libcrypto.a"
  INTERFACE_INCLUDE_DIRECTORIES "${ZIVO_OPENSSL_ROOT}/include"
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;user32;advapi32;bcrypt")
