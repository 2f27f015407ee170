#pragma once
// libcrypto set-up for every caller in this system. It runs elevated beside files
// other users can write: no configuration file is read (neither the one named by
// OPENSSL_CONF nor the build's default path, which on the target is just a folder
// path anyone may create), so nothing can make libcrypto load a module.

// Call before any other libcrypto function; later calls cost nothing. False when
// libcrypto cannot be initialised.
bool InitLibcrypto();
