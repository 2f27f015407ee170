#pragma once
// Which program an uninstall string names. Started without an application name,
// an unquoted "C:\Program Files\Old\uninst.exe -x" would be tried piece by piece
// ("C:\Program.exe" first) and a bare name searched for in the checker's folder
// and the current folder: a standard user can place a program at either.
#include <functional>
#include <string>

#include "base/existing_file.h"

// The program to pass as application name for commandLine, the line itself left
// unchanged; empty when nothing qualifies (then nothing is started):
// - a quoted first token, as it stands when it is a full path, otherwise as a
//   bare name;
// - an unquoted full path ("X:\..." or "\\..."): the longest prefix ending at a
//   blank or at the end of the line that names an existing file;
// - a bare name (no folder): systemFolder's file of that name (".exe" added to a
//   name without one), when it exists.
// systemFolder has no trailing backslash; isFile tells whether a path names an
// existing file (not a folder).
std::wstring UninstallProgramFor(const std::wstring& commandLine, const std::wstring& systemFolder,
                                 const std::function<bool(const std::wstring&)>& isFile);
