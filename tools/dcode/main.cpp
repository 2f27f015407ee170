// dcode: makes and checks the deployment values packages carry.
#include <iostream>
#include <string>
#include <vector>

#include "dcode_commands.h"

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
    return dcode::RunDcode(args, std::cin, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
    return dcode::RunDcode(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                           std::cerr);
}
#endif
