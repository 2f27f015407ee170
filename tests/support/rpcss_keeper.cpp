// Keeps Wine's RPC service busy for the whole test run. It ends itself when idle,
// and in a container whose first process does not reap orphans it cannot be
// started again for ten seconds: every msiexec after a pause would wait that long,
// and one started inside a test would hold ctest's output pipe until it ended.
// A registration in the running-object table is a client the service waits for.
// The service may fail to start while the prefix is still starting its own
// services; the keeper then ends without saying it is ready, and is started again.
#include <windows.h>
#include <objbase.h>

#include "ready_file.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    IRunningObjectTable* table = nullptr;
    IMoniker* name = nullptr;
    IMoniker* object = nullptr;  // any object will do; a moniker is one at hand
    DWORD cookie = 0;
    if (FAILED(GetRunningObjectTable(0, &table)) ||
        FAILED(CreateItemMoniker(L"!", L"zivo-rpcss-keeper", &name)) ||
        FAILED(CreateItemMoniker(L"!", L"object", &object)) ||
        FAILED(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, name, &cookie)))
        return 1;
    if (!zivo_test::SayReady(commandLine)) return 1;
    Sleep(INFINITE);  // ended with the wineserver
    return 0;
}
