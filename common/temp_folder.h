#pragma once
// The folder both programs keep their logs and working files in.
#include <string>

// The temporary folder the system reports, ending in a backslash; the Windows
// folder's "Temp\" when the system reports none; empty when neither can be read.
std::wstring GetTempFolder();
