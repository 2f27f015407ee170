/*
 * Holds a checker run to its plan. RunPlan deletes the old log and plan and snapshots the registry
 * and both folders. It then runs with /Plan, requires every snapshot to be unchanged apart from
 * the log and plan files, and parses the plan JSON. RunAsPlanned and RunAnsweringAsPlanned do the
 * real run with a fresh log and then call ExpectLogFollowsPlan. That method turns the plan into
 * the exact log lines the run must have written and compares them with the check log. The temp
 * object supplies the log path and messages; m_planText keeps the last plan read.
 */
#include "plan_check.h"

#include <gtest/gtest.h>

#include <set>

#include "machine_snapshot.h"
#include "text.h"

namespace checker_test {

using nlohmann::json;

namespace {

// The caption the dialog wait looks for.
const wchar_t kCaption[] = L"Vantelo Zivozaro";

// Starts-with match against the start of any line.
bool AnyLineStarts(const std::vector<std::wstring>& log, const std::wstring& prefix) {
    return !LinesAfter(log, prefix).empty();
}

// The line each flow starts with in the check log (the flow over another product
// writes none).
const std::vector<std::pair<std::string, std::wstring>> kFlowLines = {
    {"new", L"DoNewInstall"},
    {"minor", L"DoMinorUpgrade"},
    {"major", L"DoMajorUpgrade"},
    {"compatible", L"DoCompatibleUpgrade"},
};

// The kind number the forced removal logs ("TVS:%d").
int ForceKindNumber(const std::string& kind) {
    // Any other kind yields -1, so the expected line becomes "TVS:-1".
    if (kind == "legacy") return 0;
    if (kind == "business") return 1;
    if (kind == "businessMain") return 2;
    return -1;
}

// The log lines up to the first that is line (all when there is none).
std::vector<std::wstring> LinesBefore(const std::vector<std::wstring>& log, const std::wstring& line) {
    // Stops at an exact match, and the matched line is excluded.
    std::vector<std::wstring> out;
    for (const auto& entry : log) {
        if (entry == line) break;
        out.push_back(entry);
    }
    return out;
}

} // namespace

// JSON strings are UTF-8 std::string, so log lines are converted before comparison.
std::string Utf8(const std::wstring& text) { return zivo::BytesFromWide(CP_UTF8, text); }

std::vector<std::string> LinesAfter(const std::vector<std::wstring>& log, const std::wstring& prefix) {
    std::vector<std::string> out;
    for (const auto& line : log)
        if (line.rfind(prefix, 0) == 0) out.push_back(Utf8(line.substr(prefix.size())));
    return out;
}

json CPlanCheck::RunPlan(const CWorkFolder& folder, const std::wstring& options, DWORD expectedExitCode) {
    // Deleting both files first keeps a stale log or plan from an earlier run from satisfying the
    // checks.
    DeleteFileW(m_temp.LogPath().c_str());
    DeleteFileW(PlanPath().c_str());
    // These are the only files a plan run may change, so they are left out of the file snapshots.
    const std::set<std::wstring> planOutputs = {L"Vetra.log", L"Vetra.plan.json"};
    const auto registryBefore = ReadSoftwareRegistry();
    const auto filesBefore = ReadFileTrees({m_temp.Path(), folder.Path()}, planOutputs);
    EXPECT_TRUE(folder.RunChecker(L"/Plan " + options, expectedExitCode));
    // An empty difference list means the plan run changed nothing in the registry.
    EXPECT_EQ(Differences(registryBefore, ReadSoftwareRegistry()), std::vector<std::wstring>());
    EXPECT_EQ(Differences(filesBefore, ReadFileTrees({m_temp.Path(), folder.Path()}, planOutputs)),
              std::vector<std::wstring>());

    const auto log = m_temp.LogMessages();
    EXPECT_TRUE(Contains(log, L"Plan written:" + PlanPath()));
    // None of these lines may appear: no install, uninstall or forced removal was started.
    EXPECT_FALSE(AnyLineStarts(log, L"RunSetup start"));
    EXPECT_FALSE(AnyLineStarts(log, L"RunUninstall start"));
    EXPECT_FALSE(AnyLineStarts(log, L"[ForceUinst] ForceUninstall"));
    EXPECT_FALSE(AnyLineStarts(log, L"[ForceUinst] ExecuteProcess"));
    m_planText = zivo_test::ReadFileBytes(PlanPath());
    // Parse failure yields a discarded value instead of an exception, reported with the text.
    const json plan = json::parse(m_planText, nullptr, /*allow_exceptions=*/false);
    EXPECT_FALSE(plan.is_discarded()) << m_planText;
    // A missing exitCode defaults to 0xFFFFFFFF, so it fails unless that code was expected.
    EXPECT_EQ(plan.value("exitCode", 0xFFFFFFFFu), expectedExitCode);
    return plan;
}

void CPlanCheck::RunAsPlanned(const CWorkFolder& folder, const std::wstring& options, const json& plan,
                              DWORD timeoutMs) const {
    DeleteFileW(m_temp.LogPath().c_str());
    // A failed assertion returns at once, and the log is then not checked.
    ASSERT_TRUE(folder.RunChecker(options, plan["exitCode"].get<DWORD>(), timeoutMs));
    ExpectLogFollowsPlan(plan);
}

void CPlanCheck::RunAnsweringAsPlanned(const CWorkFolder& folder, const std::wstring& options, int buttonId,
                                       const json& plan) const {
    DeleteFileW(m_temp.LogPath().c_str());
    zivo_test::CChildProcess child;
    // The child is started directly, not through RunChecker, so the test can answer its dialog
    // while it runs.
    ASSERT_TRUE(child.Start(L"\"" + folder.File(L"Vetrago.exe") + L"\" " + options, folder.Path()));
    // Only a window with this caption owned by the child's process is taken.
    HWND dialog = zivo_test::WaitForDialog(kCaption, child.Id());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(zivo_test::ClickButton(dialog, buttonId));
    DWORD exitCode = 0xFFFFFFFF;
    ASSERT_TRUE(child.Wait(90000, &exitCode));
    EXPECT_EQ(exitCode, plan["exitCode"].get<DWORD>());
    ExpectLogFollowsPlan(plan);
}

void CPlanCheck::ExpectLogFollowsPlan(const json& plan) const {
    const auto log = m_temp.LogMessages();
    EXPECT_TRUE(Contains(log, L"update status:" + std::to_wstring(plan["updateStatus"].get<int>())));
    // Each flow's line must appear exactly when the plan names that flow; a plan naming no listed
    // flow expects all four absent.
    for (const auto& [flow, line] : kFlowLines)
        EXPECT_EQ(Contains(log, line), plan["flow"] == flow) << testing::PrintToString(line);

    // The editions removed, in order, with the silent flag and kind of entry; the
    // uninstallers' command lines; a forced removal's steps and service commands.
    std::vector<std::string> removals, commands, forcedSteps, serviceCommands;
    for (const auto& product : plan["products"]) {
        const auto& removal = product["uninstall"];
        // Products whose uninstall has no silent flag add no expected removal lines.
        if (!removal.is_object() || !removal.contains("silent")) continue;
        const std::string route = removal["route"];
        // For example, status 4, silent and route windowsInstaller give "4, bSilent:1,
        // m_bUseMsiInstaller:1".
        removals.push_back(std::to_string(product["updateStatus"].get<int>()) +
                           ", bSilent:" + (removal["silent"].get<bool>() ? "1" : "0") +
                           ", m_bUseMsiInstaller:" + (route == "windowsInstaller" ? "1" : "0"));
        if (removal.contains("command")) commands.push_back(removal["command"]);
        if (route != "forced") continue;
        // For example, kind "legacy" gives "TVS:0 GUID:" followed by the entry's code.
        forcedSteps.push_back("TVS:" + std::to_string(ForceKindNumber(removal["productKind"])) +
                              " GUID:" + product["uninstallEntryCode"].get<std::string>());
        for (const auto& step : removal["steps"]) {
            forcedSteps.push_back(step["step"].get<std::string>() + "...");
            const json commands = step.value("commands", json::array());
            // A step the plan stops at stops with its first program not started.
            if (removal.value("stopsAt", "") == step["step"] && !commands.empty())
                serviceCommands.push_back("[" + commands[0].get<std::string>() + "] failed!");
            else
                for (const auto& command : commands) serviceCommands.push_back("ok [" + command.get<std::string>() + "] ");
        }
        // The final line names the step the removal stops at, e.g. "SetProductInfo failed".
        if (removal.contains("stopsAt")) forcedSteps.push_back(removal["stopsAt"].get<std::string>() + " failed");
    }
    EXPECT_EQ(LinesAfter(log, L"m_nUpdateStat:"), removals);
    EXPECT_EQ(LinesAfter(log, L"RunUnInstall command:"), commands);
    // These prefixes collect every matching line, so extra or missing lines fail as well as
    // differing ones.
    EXPECT_EQ(LinesAfter(log, L"[ForceUinst] ForceUninstall - "), forcedSteps);
    // The service set-up after the install runs programs too; those are not the removal's.
    EXPECT_EQ(LinesAfter(LinesBefore(log, L"Force Install service"), L"[ForceUinst] ExecuteProcess - "),
              serviceCommands);

    // The lines the plan's steps write come in the run's log in the steps' order.
    std::vector<std::string> stepLines, runLines;
    for (const auto& step : plan.value("steps", json::array()))
        if (step["step"] == "log") stepLines.push_back(step["line"]);
    // This is an in-order subsequence match: each log line is compared only with the next
    // unmatched step line, and other lines are ignored. runLines equals stepLines only if all were
    // found in order.
    for (const auto& line : log)
        if (runLines.size() < stepLines.size() && Utf8(line) == stepLines[runLines.size()])
            runLines.push_back(Utf8(line));
    EXPECT_EQ(runLines, stepLines);

    std::vector<std::string> install;
    // An install command is expected only when the plan has an install object; otherwise no
    // "RunSetup command:" line may appear.
    if (plan["install"].is_object()) install.push_back(plan["install"]["command"]);
    EXPECT_EQ(LinesAfter(log, L"RunSetup command:"), install);
    EXPECT_EQ(Contains(log, L"Force Install service"),
              plan["install"].is_object() && plan["install"]["serviceSetUpAfter"].get<bool>());
    // For example, exit code 0 with outcome "plan: install" gives "Run result: 0 (plan: install)".
    const std::wstring result = L"Run result: " + std::to_wstring(plan["exitCode"].get<DWORD>()) + L" (" +
                                zivo::WideFromBytes(CP_UTF8, plan["outcome"].get<std::string>()) + L")";
    EXPECT_TRUE(Contains(log, result)) << testing::PrintToString(result);
}

} // namespace checker_test
