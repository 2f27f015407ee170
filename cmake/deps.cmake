# Third-party versions and where their cross builds are cached (outside the checkout,
# so a clean clone reuses them). scripts/build-openssl.sh reads the same lines.
set(ZIVO_OPENSSL_DEBIAN_VERSION "3.0.20-1~deb12u2")
set(ZIVO_OPENSSL_VERSION "3.0.20")
if(DEFINED ENV{ZIVO_DEPS_DIR})
  set(ZIVO_DEPS_DIR "$ENV{ZIVO_DEPS_DIR}")
else()
  set(ZIVO_DEPS_DIR "$ENV{HOME}/.cache/zivozaro-deps")
endif()
