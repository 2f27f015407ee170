#pragma once
// What a run may change, read whole: the Software trees of the machine and of the
// user in both registry views, and the files of some folders.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace checker_test {

// One line per key and per value (type and data in hex), sorted; the few keys Wine
// itself keeps up to date are left out.
std::vector<std::wstring> ReadSoftwareRegistry();
// One line per file and folder below each root (size and last write time), the
// named files left out.
std::vector<std::wstring> ReadFileTrees(const std::vector<std::wstring>& roots,
                                        const std::set<std::wstring>& skippedNames);
// The lines only in a and the lines only in b, marked "-" and "+".
std::vector<std::wstring> Differences(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b);

} // namespace checker_test
