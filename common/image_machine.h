#pragma once
// Which processor a Windows image (program or library) is built for, read from its
// headers without loading it: a library of the other bitness cannot be loaded, and
// the log should say so rather than leave the reader to guess.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The machine field of the image's file header (IMAGE_FILE_MACHINE_I386, _AMD64, …),
// or 0 when the bytes are no PE image. Every offset is checked against the size.
WORD ImageMachineOf(const uint8_t* pData, size_t cbData);

// The same, of a file: only its headers are read, through one handle. 0 when it
// cannot be read or is no PE image.
WORD ReadImageMachine(const std::wstring& strPath);

// This process's own machine.
constexpr WORD OwnImageMachine() { return sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386; }

// Why a library did not load, for the log: the system's error and, when the file is
// an image of the other bitness, that fact. Pure: tested with plain values.
std::wstring DescribeLibraryLoadFailure(DWORD dwError, WORD wFileMachine, WORD wOwnMachine);
