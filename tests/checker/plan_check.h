#pragma once
// A plan held to the run that follows it: /Plan is run first and must change
// nothing, then the real run with the same options on the same machine must do
// what the plan said (its flow, removals, forced-removal steps, install command
// and exit code, read from its check log).
#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "checker_test_env.h"
#include "installed_products.h"

namespace checker_test {

std::string Utf8(const std::wstring& text);
// The text after prefix of each log line that starts with it, in order.
std::vector<std::string> LinesAfter(const std::vector<std::wstring>& log, const std::wstring& prefix);

class CPlanCheck {
public:
    explicit CPlanCheck(const CPrivateTemp& temp) : m_temp(temp) {}

    std::wstring PlanPath() const { return m_temp.Path() + L"\\Vetra.plan.json"; }
    // The plan file's text as the last RunPlan read it.
    const std::string& PlanText() const { return m_planText; }

    // The checker with /Plan in front of the options: nothing but the check log
    // and the plan may change, and the check log names the plan.
    nlohmann::json RunPlan(const CWorkFolder& folder, const std::wstring& options, DWORD expectedExitCode);
    // The real run with the same options: its decision, removals, command lines and
    // exit code are the plan's.
    void RunAsPlanned(const CWorkFolder& folder, const std::wstring& options, const nlohmann::json& plan,
                      DWORD timeoutMs = 90000) const;
    // The same for a run that shows a dialog, answered with the button of that id.
    void RunAnsweringAsPlanned(const CWorkFolder& folder, const std::wstring& options, int buttonId,
                               const nlohmann::json& plan) const;
    void ExpectLogFollowsPlan(const nlohmann::json& plan) const;

private:
    const CPrivateTemp& m_temp;
    std::string m_planText;
};

} // namespace checker_test
