#pragma once
// The launcher's own switches and the mode a command line puts it in. A command line
// whose first argument starts with "/" or "-" is the launcher's own, and each of its
// arguments must be one of the switches below ("/" or "-" and the name, any letter
// case); the launcher hands them on to the command script in the checker's spelling.
// Anything else on such a line is refused: a switch the launcher does not know could
// only be guessed at, and a guess installs for real.
#include <string>
#include <vector>

namespace ostrel {

enum class LauncherSwitch {
    None,    // not a switch of the launcher's
    Silent,  // S, quiet
    Plan,    // Plan
    Help,    // ?, help, h, and --help
};
LauncherSwitch SwitchOf(const std::wstring& strArgument);

// Whether an argument asks for a switch: it starts with "/" or "-".
bool IsSwitchRequest(const std::wstring& strArgument);

enum class RunMode {
    Package,  // unpack and run the command script
    Command,  // unpack and run the program of argument 1
    Usage,    // print how to call the package; nothing is unpacked or run
    Refused,  // a switch request the launcher does not know: the usage, nothing unpacked
};

struct RunChoice {
    RunMode mode = RunMode::Package;
    bool bSilent = false;
    bool bPlan = false;
    // What package mode hands on to the script: "/S", "/Plan" or "/S /Plan", in the
    // order given, each once; empty otherwise.
    std::wstring strScriptArguments;
    // Refused: the arguments that are no switch of the launcher's, as given.
    std::vector<std::wstring> refused;
    // Package mode: the one argument that asks for no switch and is ignored.
    bool bIgnoredArgument = false;
    std::wstring strIgnored;
};

// args as the system splits the command line, argument 0 being the launcher.
// Argument 1 a switch request: every argument must be a launcher switch (package
// mode with them, the usage when one asks for help, refused otherwise). Otherwise
// one argument is ignored (package mode) and two or more name a program and its
// arguments (command mode).
RunChoice ChooseRun(const std::vector<std::wstring>& args);

// Whether the parameters command mode hands its program ask the checker for a plan:
// a blank-separated word "/Plan" or "-Plan" in any letter case, as the checker reads
// its options. The launcher then stores nothing, as for its own /Plan.
bool ParametersAskForPlan(const std::wstring& strParameters);

// The usage text, for the log and the box; pszPackage is the package's file name.
std::wstring UsageText(const std::wstring& strPackage);

} // namespace ostrel
