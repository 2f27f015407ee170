#pragma once
// Handing the package's deployment value to the installed streamer: the envelope
// from setup.ini is deciphered and stored as a protected value in the streamer key.
#include <windows.h>

#include "discover/product_info.h"

// Strips the value tag of current.m_strDCodeHash; TRUE when the streamer key holds
// a "DCodeHash" value.
BOOL VerifyDCode(CProductInfoReg& current);
// Deciphers current.m_strDCodeHash and stores the protected value. TRUE unless the
// value was deciphered and could not be stored.
BOOL UpdateDH(CProductInfoReg& current);
// Stores count bytes (and a zero byte behind them) as "CloudProxyPassword",
// protected for the machine.
BOOL SaveDH(DWORD count, const BYTE* bytes);
// Removes "DCodeHash" from the streamer key; a missing key or value is no error.
void DeleteDCodeHash();
