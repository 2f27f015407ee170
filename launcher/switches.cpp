/*
 * Turns the argument list into a RunChoice. ChooseRun picks command mode, package mode or the
 * switch path from argument 1; on the switch path ChooseFromSwitches classifies each argument with
 * SwitchOf, collects the refused ones and builds the script's argument string.
 * ParametersAskForPlan applies the same "/Plan" test to command-mode parameters, and UsageText
 * gives the text for Usage and Refused.
 */
#include "switches.h"

#include "text.h"

namespace ostrel {

bool IsSwitchRequest(const std::wstring& strArgument) {
    return !strArgument.empty() && (strArgument[0] == L'/' || strArgument[0] == L'-');
}

LauncherSwitch SwitchOf(const std::wstring& strArgument) {
    // "--help" is checked as a whole word first, because stripping one prefix character would
    // leave "-help", which matches no name.
    if (zivo::SameTextNoCase(strArgument, L"--help")) return LauncherSwitch::Help;
    // A lone "/" or "-" is too short to name a switch and gives None.
    if (strArgument.size() < 2 || !IsSwitchRequest(strArgument)) return LauncherSwitch::None;
    const std::wstring strName = strArgument.substr(1);
    const auto is = [&strName](const wchar_t* pszName) { return zivo::SameTextNoCase(strName, pszName); };
    if (is(L"S") || is(L"quiet")) return LauncherSwitch::Silent;
    if (is(L"Plan")) return LauncherSwitch::Plan;
    if (is(L"?") || is(L"help") || is(L"h")) return LauncherSwitch::Help;
    return LauncherSwitch::None;
}

namespace {

// A command line of the launcher's own: each argument a switch, or refused.
RunChoice ChooseFromSwitches(const std::vector<std::wstring>& args) {
    RunChoice choice;
    bool bHelp = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const LauncherSwitch which = SwitchOf(args[i]);
        if (which == LauncherSwitch::None) {
            choice.refused.push_back(args[i]);
            continue;
        }
        // Help is remembered but never added to the script arguments.
        bHelp = bHelp || which == LauncherSwitch::Help;
        // Each once, in the checker's spelling and the order first given.
        const wchar_t* pszHanded = nullptr;
        // A repeated /S or /Plan sets nothing again, so "-quiet /s /Plan" yields "/S /Plan".
        if (which == LauncherSwitch::Silent && !choice.bSilent) {
            choice.bSilent = true;
            pszHanded = L"/S";
        } else if (which == LauncherSwitch::Plan && !choice.bPlan) {
            choice.bPlan = true;
            pszHanded = L"/Plan";
        }
        if (pszHanded != nullptr) {
            if (!choice.strScriptArguments.empty()) choice.strScriptArguments += L' ';
            choice.strScriptArguments += pszHanded;
        }
    }
    // Refused wins over help: "/? /x" gives Refused with "/x" listed, while "/? /S" gives Usage
    // with bSilent still set.
    if (!choice.refused.empty() || bHelp) {
        // Nothing runs: the script gets nothing, and no plan is made.
        choice.mode = choice.refused.empty() ? RunMode::Usage : RunMode::Refused;
        choice.strScriptArguments.clear();
        choice.bPlan = false;
    }
    return choice;
}

} // namespace

RunChoice ChooseRun(const std::vector<std::wstring>& args) {
    // With no argument beyond the launcher, the default RunChoice is package mode with nothing
    // handed on.
    if (args.size() < 2) return {};
    if (IsSwitchRequest(args[1])) return ChooseFromSwitches(args);
    RunChoice choice;
    if (args.size() >= 3) {
        choice.mode = RunMode::Command;
    } else {
        // With exactly one argument that is not a switch, package mode still runs and the argument
        // is only recorded.
        choice.bIgnoredArgument = true;
        choice.strIgnored = args[1];
    }
    return choice;
}

bool ParametersAskForPlan(const std::wstring& strParameters) {
    for (const std::wstring& strWord : zivo::SplitAtBlanks(strParameters))
        if (IsSwitchRequest(strWord) && zivo::SameTextNoCase(strWord.substr(1), L"Plan")) return true;
    return false;
}

std::wstring UsageText(const std::wstring& strPackage) {
    return L"Usage: " + strPackage + L" [/S | /quiet] [/Plan]\n" +
           L"  (no switch)  install, asking where a question is needed\n"
           L"  /S, /quiet   install silently\n"
           L"  /Plan        report what an install would do (Vetra.plan.json), change nothing\n"
           L"  /?, /help    show this text; nothing is unpacked or installed (exit code 1639)\n"
           L"Switches may also start with '-' and are read in any letter case; any other switch\n"
           L"ends the run with exit code 1639 before anything is unpacked.\n"
           L"Or: " + strPackage + L" <program> [arguments]  runs a program of the package or of System32.";
}

} // namespace ostrel
