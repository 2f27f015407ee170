# Settings of the deployment-value hand-over.
#
# DCODE_SEED_HEX: 32 bytes as 64 hexadecimal digits. The checker deciphers it into
# the pass phrase of the package envelopes; `dcode seed PHRASE` gives the value for a
# phrase. The default gives the demonstration phrase "zivozaro-demo-deployment"; a
# release sets its own, the same for the checker and for the packages it reads.
#
# DCODE_LAYER_KEY_HEX: the key of the protection layer under DPAPI, 32 hexadecimal
# digits with no zero byte, shared with the component that reads protected values.
# Empty (the default): made at run time from the streamer key's name, which gives
# 6c6f2052656d6f7465205356616e7465 ("lo Remote SVante").
set(DCODE_SEED_HEX "7eb91c419142c05a3e20b686e9a774e4022194cb326cd3d7a2781d650f6533ca" CACHE STRING
    "Seed of the envelope pass phrase: 64 hexadecimal digits")
set(DCODE_LAYER_KEY_HEX "" CACHE STRING
    "Key of the protected-value layer: 32 hexadecimal digits, or empty for the default")

function(zivo_check_hex name value digits)
  string(LENGTH "${value}" length)
  if(NOT length EQUAL digits OR NOT value MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${name} must be ${digits} hexadecimal digits; got \"${value}\"")
  endif()
endfunction()

zivo_check_hex(DCODE_SEED_HEX "${DCODE_SEED_HEX}" 64)
if(NOT DCODE_LAYER_KEY_HEX STREQUAL "")
  zivo_check_hex(DCODE_LAYER_KEY_HEX "${DCODE_LAYER_KEY_HEX}" 32)
  # The key is used as a zero-terminated string: a zero byte would cut it short.
  foreach(offset RANGE 0 30 2)
    string(SUBSTRING "${DCODE_LAYER_KEY_HEX}" ${offset} 2 pair)
    if(pair STREQUAL "00")
      message(FATAL_ERROR "DCODE_LAYER_KEY_HEX must not hold a zero byte (00)")
    endif()
  endforeach()
endif()
