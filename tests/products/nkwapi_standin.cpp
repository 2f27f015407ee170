// Stand-in for the maker's updater library NKWAPI.dll: the 16 entry points under
// the library's own names. The two that a removal calls record their arguments in
// the call log (record_call.h) as "NKWAPI.dll ProductUnregister "<platform>" "<product>""
// and "NKWAPI.dll PlatformUnregister "<platform>""; the others do nothing.
// NKWAPI_LACKING_EXPORT builds a variant without "PlatfromIsNeverRemindMe";
// NKWAPI_WITH_DEPENDENCY one that also needs nkwdep.dll; NKWAPI_CRASHES one whose
// ProductUnregister faults (an access violation) and NKWAPI_HANGS one whose
// ProductUnregister never returns, both after recording the call.
#include <windows.h>

#include <string>

#include "record_call.h"

namespace {

HMODULE g_self = nullptr;

void Record(const std::wstring& text) {
    stand_in::AppendCallLine(stand_in::OwnFileName(g_self) + L" " + text);
}

std::wstring Quoted(const wchar_t* text) { return L"\"" + std::wstring(text ? text : L"") + L"\""; }

} // namespace

#ifdef NKWAPI_WITH_DEPENDENCY
extern "C" __declspec(dllimport) int WINAPI NkwDepPing();
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_self = instance;
    return TRUE;
}

#define NKW_UNUSED_ENTRY(name) \
    extern "C" __declspec(dllexport) int WINAPI name() { return 0; }

extern "C" __declspec(dllexport) int WINAPI ProductUnregister(const wchar_t* platform,
                                                             const wchar_t* product) {
    Record(L"ProductUnregister " + Quoted(platform) + L" " + Quoted(product));
#if defined(NKWAPI_CRASHES)
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(0x10);
    *nowhere = 1;
#elif defined(NKWAPI_HANGS)
    Sleep(INFINITE);
#endif
    return 0;
}

extern "C" __declspec(dllexport) int WINAPI PlatformUnregister(const wchar_t* platform) {
#ifdef NKWAPI_WITH_DEPENDENCY
    NkwDepPing();
#endif
    Record(L"PlatformUnregister " + Quoted(platform));
    return 0;
}

NKW_UNUSED_ENTRY(PlatformRegster)
NKW_UNUSED_ENTRY(GlobalGetSpeedLimit)
NKW_UNUSED_ENTRY(PlatformGetSpeedLimit)
NKW_UNUSED_ENTRY(PlatformSetSpeedLimit)
NKW_UNUSED_ENTRY(ProductInstall)
NKW_UNUSED_ENTRY(PlatformEnableUpgradeEx)
NKW_UNUSED_ENTRY(PlatformIsUpgradeExEnabled)
NKW_UNUSED_ENTRY(ProductGetDownloadedPath)
NKW_UNUSED_ENTRY(ProductGetVersion)
NKW_UNUSED_ENTRY(ProductInstallNoWait)
NKW_UNUSED_ENTRY(ProductUninstallNoWait)
NKW_UNUSED_ENTRY(ProductRegister)
NKW_UNUSED_ENTRY(PlatformSetInformation)
#ifndef NKWAPI_LACKING_EXPORT
NKW_UNUSED_ENTRY(PlatfromIsNeverRemindMe)
#endif
