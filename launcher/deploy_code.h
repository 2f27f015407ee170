#pragma once
// A deployment code carried in the package's file name, "...-<12 letters or
// digits>[<2-character region>].exe", handed to the streamer through its settings key.
#include <string>

namespace ostrel {

constexpr size_t kDeployCodeChars = 12;
constexpr size_t kRegionChars = 2;

struct DeployCode {
    std::wstring strCode;    // 12 characters, or 14 with the region appended
    std::wstring strRegion;  // upper-cased; empty when the name carries none
};

// From the launcher's full path; false when the path carries no valid code.
bool ParseDeployCode(const std::wstring& strPath, DeployCode& code);

// Writes the code and its companion values into the streamer's settings key
// (machine hive, default view). Failures are ignored.
void StoreDeployCode(const DeployCode& code);

// What StoreDeployCode would write, for a plan's log line: the key and each value,
// the code itself not shown (deploy_values.h).
std::wstring PlannedDeployLine(const DeployCode& code);

} // namespace ostrel
