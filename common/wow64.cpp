/*
 * Turns IsWow64Process, looked up at run time in kernel32, into a three-way answer. Both the WOW64
 * question and the 64-bit Windows question derive from that answer.
 */
#include "wow64.h"

namespace zivo {

Wow64Answer AskWow64Process(IsWow64ProcessFn pfnIsWow64Process, HANDLE hProcess) {
    if (pfnIsWow64Process == nullptr) return Wow64Answer::Unknown;
    BOOL bWow64 = FALSE;
    // A failed call gives Unknown rather than No.
    if (!pfnIsWow64Process(hProcess, &bWow64)) return Wow64Answer::Unknown;
    return bWow64 ? Wow64Answer::Yes : Wow64Answer::No;
}

Wow64Answer AskWow64ForThisProcess() {
    const HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto pfn = hKernel == nullptr ? nullptr
                                        : reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(
                                              ::GetProcAddress(hKernel, "IsWow64Process")));
    return AskWow64Process(pfn, ::GetCurrentProcess());
}

bool ProcessRunsUnderWow64(Wow64Answer answer) { return answer == Wow64Answer::Yes; }

bool ProcessRunsUnderWow64() { return ProcessRunsUnderWow64(AskWow64ForThisProcess()); }

bool WindowsIs64Bit(bool bProcessIs64Bit, Wow64Answer answer) {
    // A 32-bit process whose answer is Unknown reports 32-bit Windows.
    return bProcessIs64Bit || answer == Wow64Answer::Yes;
}

// The pointer size gives the process's bitness at compile time.
bool WindowsIs64Bit() { return WindowsIs64Bit(sizeof(void*) == 8, AskWow64ForThisProcess()); }

} // namespace zivo
