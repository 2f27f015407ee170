// dcode: makes and checks the deployment values packages carry.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "dcode_commands.h"
#include "seed_source.h"
#include "terminal_echo.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "text.h"

// Wide arguments, so a value typed outside the ANSI code page reaches the cipher
// as UTF-8. Standard streams in binary mode: values are bytes.
int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(zivo::BytesFromWide(CP_UTF8, argv[i]));
    const std::wstring variable(dcode::kSeedVariable, dcode::kSeedVariable + sizeof dcode::kSeedVariable - 1);
    const wchar_t* wideSeed = _wgetenv(variable.c_str());
    const std::string seed = wideSeed ? zivo::BytesFromWide(CP_UTF8, wideSeed) : std::string();
    return dcode::RunDcode(args, {std::cin, wideSeed ? seed.c_str() : nullptr, dcode::StdinIsTerminal()}, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
    return dcode::RunDcode(std::vector<std::string>(argv + 1, argv + argc),
                           {std::cin, std::getenv(dcode::kSeedVariable), dcode::StdinIsTerminal()}, std::cout, std::cerr);
}
#endif
