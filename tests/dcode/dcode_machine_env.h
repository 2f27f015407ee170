#pragma once
// What the hand-over tests read back from the machine: the streamer key's values
// (32-bit view), DPAPI undone by hand, and dcode.exe's output.
#include <windows.h>

#include <string>

#include "openssl_vectors.h"

namespace dcode_test {

inline const std::wstring kStreamerKey = L"Software\\Vantelo Inc.\\Vantelo Remote Server";

bool ReadStreamerValue(const std::wstring& name, Bytes& data, DWORD* type = nullptr);
bool HasStreamerValue(const std::wstring& name);

// CryptUnprotectData; empty on failure.
Bytes Unprotect(const Bytes& blob, const Bytes& entropy = {});

// "CloudProxyPassword" with DPAPI and the layer (key from the vectors) undone;
// "<none>" or "<no layer>" when that is not possible.
std::string StoredValueByHand(const Bytes& layerKey);

// Runs dcode.exe of the build with args, its standard output into outPath; the exit
// code, or -1 when it could not be run.
int RunDcode(const std::wstring& args, const std::wstring& outPath);

} // namespace dcode_test
