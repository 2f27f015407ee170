# Compiler settings, generated version header and third-party libraries shared by
# every Windows target.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                        _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Wall> $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>)
# Each function and datum in its own section, so that the linker drops what no
# program reaches.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-fdata-sections>)
add_link_options(-Wl,--gc-sections)
# No build folder reaches a program, its symbols or its debug information: the
# deps cache, the checkout and the build tree are fixed names there (gdb: set
# substitute-path). The later map wins where the build tree lies inside the checkout.
set(ZIVO_SOURCE_MAPPED /zivozaro)
set(ZIVO_BINARY_MAPPED /zivozaro-build)
set(ZIVO_DEPS_MAPPED /zivozaro-deps)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${ZIVO_DEPS_DIR}=${ZIVO_DEPS_MAPPED}>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=${ZIVO_SOURCE_MAPPED}>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=${ZIVO_BINARY_MAPPED}>)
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

# The release build (scripts/release.sh) ships the programs stripped, with their
# symbols beside them: a PDB with public symbols for Windows debuggers, paired with
# the program by the build id in its debug directory, and the DWARF in a file of its
# own that the program names for gdb (.gnu_debuglink).
option(ZIVO_SEPARATE_SYMBOLS "Strip the shipped programs and keep their symbols beside them" OFF)
if(ZIVO_SEPARATE_SYMBOLS)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g>)
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# A program that ships: Ostrel and Vetrago.
function(zivo_shipped_program target)
  zivo_gui_program(${target})
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/common/quiet_terminate.cpp)
  if(NOT ZIVO_SEPARATE_SYMBOLS)
    return()
  endif()
  set(dir $<TARGET_FILE_DIR:${target}>)
  set(exe $<TARGET_FILE:${target}>)
  # The linker writes only the PDB's file name into the program.
  target_link_options(${target} PRIVATE -Wl,--build-id -Wl,--pdb=${dir}/${target}.pdb)
  # The linker writes the link's folders into the PDB; they are mapped as in the
  # objects, and its time pinned to the program's.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/pdb_map.py ${dir}/${target}.pdb
            --time-of ${exe}
            --map ${CMAKE_BINARY_DIR}=${ZIVO_BINARY_MAPPED} --map ${CMAKE_SOURCE_DIR}=${ZIVO_SOURCE_MAPPED}
            --map ${ZIVO_DEPS_DIR}=${ZIVO_DEPS_MAPPED}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${exe} ${dir}/${target}.debug
    COMMAND ${CMAKE_STRIP} --strip-all ${exe}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${target}.debug ${exe}
    WORKING_DIRECTORY ${dir}
    VERBATIM)
endfunction()

# OpenSSL's libcrypto, cross-built by scripts/build-openssl.sh into the deps cache,
# in a folder named by a digest of that script (its configuration).
set(zivo_openssl_script "${CMAKE_SOURCE_DIR}/scripts/build-openssl.sh")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zivo_openssl_script}")
file(SHA256 "${zivo_openssl_script}" zivo_openssl_config)
string(SUBSTRING "${zivo_openssl_config}" 0 12 zivo_openssl_config)
set(ZIVO_OPENSSL_ROOT
    "${ZIVO_DEPS_DIR}/openssl-${ZIVO_OPENSSL_VERSION}-${CMAKE_SYSTEM_PROCESSOR}-${zivo_openssl_config}")
if(NOT EXISTS "${ZIVO_OPENSSL_ROOT}/lib/libcrypto.a")
  message(FATAL_ERROR "OpenSSL ${ZIVO_OPENSSL_VERSION} for ${CMAKE_SYSTEM_PROCESSOR} is missing at "
                      "${ZIVO_OPENSSL_ROOT}; run scripts/setup.sh")
endif()
add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION "${ZIVO_OPENSSL_ROOT}/lib/libcrypto.a"
  INTERFACE_INCLUDE_DIRECTORIES "${ZIVO_OPENSSL_ROOT}/include"
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;user32;advapi32;bcrypt")
