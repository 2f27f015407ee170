#include "switches.h"

#include "text.h"

namespace ostrel {

LauncherSwitch SwitchOf(const std::wstring& strArgument) {
    if (strArgument.size() < 2 || (strArgument[0] != L'/' && strArgument[0] != L'-')) return LauncherSwitch::None;
    const std::wstring strName = strArgument.substr(1);
    const auto is = [&strName](const wchar_t* pszName) { return zivo::SameTextNoCase(strName, pszName); };
    if (is(L"S") || is(L"quiet")) return LauncherSwitch::Silent;
    if (is(L"Plan")) return LauncherSwitch::Plan;
    if (is(L"?") || is(L"help")) return LauncherSwitch::Help;
    return LauncherSwitch::None;
}

RunChoice ChooseRun(const std::vector<std::wstring>& args) {
    RunChoice choice;
    if (args.size() < 2) return choice;
    bool bAllSwitches = true, bHelp = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const LauncherSwitch which = SwitchOf(args[i]);
        if (which == LauncherSwitch::None) {
            bAllSwitches = false;
            break;
        }
        bHelp = bHelp || which == LauncherSwitch::Help;
        // Each once, in the checker's spelling and the order first given.
        const wchar_t* pszHanded = nullptr;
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
    if (bAllSwitches) {
        if (bHelp) {
            choice.mode = RunMode::Usage;
            choice.strScriptArguments.clear();
            choice.bPlan = false;
        }
        return choice;
    }
    // Part of the command line is no switch: the rule of one and of two or more.
    choice = RunChoice();
    if (args.size() >= 3) choice.mode = RunMode::Command;
    return choice;
}

std::wstring UsageText(const std::wstring& strPackage) {
    return L"Usage: " + strPackage + L" [/S | /quiet] [/Plan]\n" +
           L"  (no switch)  install, asking where a question is needed\n"
           L"  /S, /quiet   install silently\n"
           L"  /Plan        report what an install would do (Vetra.plan.json), change nothing\n"
           L"  /?, /help    show this text; nothing is unpacked or installed (exit code 1639)\n"
           L"Switches may also start with '-' and are read in any letter case.\n"
           L"Or: " + strPackage + L" <program> [arguments]  runs a program of the package or of System32.";
}

} // namespace ostrel
