#pragma once
// Where the elevated launcher makes its working folder, as rules over plain data.
// Never in the user's temporary folder, which the user can point anywhere (a share,
// a FAT volume, through a junction): in the system's temporary folder, under a name
// nobody can guess, since standard users may create names there too.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// Random bytes in a working folder's name.
inline constexpr size_t kFolderNameRandomBytes = 16;
// "unpack." and the random bytes as lowercase hex digits.
inline constexpr wchar_t kWorkingFolderPrefix[] = L"unpack.";
// Names drawn before the launcher gives up: one taken means someone planted it.
inline constexpr int kFolderNameAttempts = 5;

// The system folder that only SYSTEM may create in on newer Windows, tried first.
std::wstring SystemTempFolder(std::wstring_view windowsFolder);
// The parent of the working folder, ending in a backslash: "<Windows>\SystemTemp\"
// when that folder accepted a create, else "<Windows>\Temp\"; empty without a
// Windows folder (no relative path stands in for it).
std::wstring WorkingFolderParent(std::wstring_view windowsFolder, bool bSystemTempAccepts);
// Whether a create's error shows that the folder accepts creates from this process:
// it succeeded, or only the name was taken.
bool AcceptsCreate(DWORD dwCreateError);
// Something already stands at the name (a folder, a file, a link).
bool IsNameTaken(DWORD dwCreateError);
// "unpack." followed by the bytes as 32 lowercase hex digits.
std::wstring WorkingFolderName(const uint8_t (&random)[kFolderNameRandomBytes]);

} // namespace ostrel
