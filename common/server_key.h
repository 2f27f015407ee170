/*
 * Registry key paths nested under the vendor key for the server, its business edition and the
 * updater, plus the value name of the proxy password.
 */
#pragma once
// Where the streamer keeps its machine-wide settings (HKEY_LOCAL_MACHINE, default view).

inline constexpr const wchar_t* kVendorKeyPath = L"Software\\Vantelo Inc.";
inline constexpr const wchar_t* kServerKeyPath = L"Software\\Vantelo Inc.\\Vantelo Remote Server";
inline constexpr const wchar_t* kBusinessKeyPath =
    L"Software\\Vantelo Inc.\\Vantelo Remote Server for Business";
inline constexpr const wchar_t* kUpdaterKeyPath = L"Software\\Vantelo Inc.\\Vantelo Software Updater";
// The trailing backslash lets a platform name be appended directly.
inline constexpr const wchar_t* kUpdaterPlatformsKeyPath =
    L"Software\\Vantelo Inc.\\Vantelo Software Updater\\Platforms\\";
inline constexpr const wchar_t* kProxyPasswordValue = L"CloudProxyPassword";
