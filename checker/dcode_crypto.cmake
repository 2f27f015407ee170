# The envelope, pass phrase, Base64 and AES-layer code: shared by the checker and
# the dcode tool, portable so that the tool also builds natively. The Windows build
# adds the keys of the build settings.
if(NOT TARGET dcode_crypto)
  set(DCODE_CHECKER_DIR ${CMAKE_CURRENT_LIST_DIR})
  add_library(dcode_crypto STATIC
    ${DCODE_CHECKER_DIR}/aes128_ecb.cpp
    ${DCODE_CHECKER_DIR}/aes_layer.cpp
    ${DCODE_CHECKER_DIR}/crypto_init.cpp
    ${DCODE_CHECKER_DIR}/dcode_base64.cpp
    ${DCODE_CHECKER_DIR}/dcode_envelope.cpp
    ${DCODE_CHECKER_DIR}/dcode_pass_phrase.cpp
    ${DCODE_CHECKER_DIR}/name_keys.cpp
  )
  target_include_directories(dcode_crypto PUBLIC ${DCODE_CHECKER_DIR} ${DCODE_CHECKER_DIR}/../common)
  target_link_libraries(dcode_crypto PUBLIC OpenSSL::Crypto)
  if(WIN32)
    configure_file(${DCODE_CHECKER_DIR}/dcode_settings.h.in ${CMAKE_BINARY_DIR}/generated/dcode_settings.h @ONLY)
    target_sources(dcode_crypto PRIVATE ${DCODE_CHECKER_DIR}/build_keys.cpp)
    target_include_directories(dcode_crypto PRIVATE ${CMAKE_BINARY_DIR}/generated)
  endif()
endif()
