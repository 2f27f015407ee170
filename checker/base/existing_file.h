#pragma once
// Whether a path names an existing file (not a folder); used where a program a
// step would start is looked for without starting it.
#include <string>

bool IsExistingFile(const std::wstring& path);
