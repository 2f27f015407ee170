# Debian's header-only JSON library for the checker's plan file. Its headers are
# copied into the build tree so the cross build sees only them, never the host's
# other headers under /usr/include.
find_path(NLOHMANN_JSON_HOST_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT NLOHMANN_JSON_HOST_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: run scripts/setup.sh (nlohmann-json3-dev)")
endif()
set(NLOHMANN_JSON_COPY_DIR ${CMAKE_BINARY_DIR}/third_party/nlohmann-json)
file(COPY ${NLOHMANN_JSON_HOST_DIR}/nlohmann DESTINATION ${NLOHMANN_JSON_COPY_DIR})
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${NLOHMANN_JSON_COPY_DIR})
