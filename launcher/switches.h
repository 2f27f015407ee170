#pragma once
// The launcher's own switches and the mode a command line puts it in. A switch is
// "/" or "-" followed by one of the names below, in any letter case; the launcher
// hands them on to the command script in the checker's spelling.
#include <string>
#include <vector>

namespace ostrel {

enum class LauncherSwitch {
    None,    // not a switch of the launcher's
    Silent,  // S, quiet
    Plan,    // Plan
    Help,    // ?, help
};
LauncherSwitch SwitchOf(const std::wstring& strArgument);

enum class RunMode {
    Package,  // unpack and run the command script
    Command,  // unpack and run the program of argument 1
    Usage,    // print how to call the package; nothing is unpacked or run
};

struct RunChoice {
    RunMode mode = RunMode::Package;
    bool bSilent = false;
    bool bPlan = false;
    // What package mode hands on to the script: "/S", "/Plan" or "/S /Plan", in the
    // order given, each once; empty otherwise.
    std::wstring strScriptArguments;
};

// args as the system splits the command line, argument 0 being the launcher.
// Arguments that are all launcher switches: package mode with them (usage when one
// asks for help). Otherwise one argument is ignored (package mode) and two or more
// name a program and its arguments (command mode).
RunChoice ChooseRun(const std::vector<std::wstring>& args);

// The usage text, for the log and the box; pszPackage is the package's file name.
std::wstring UsageText(const std::wstring& strPackage);

} // namespace ostrel
