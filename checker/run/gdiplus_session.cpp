#include "run/gdiplus_session.h"

// Lean Windows headers leave out the COM types GDI+ needs.
#include <objidl.h>
#include <gdiplus.h>

#include "system_library.h"

namespace {

using StartupFn = Gdiplus::Status(WINAPI*)(ULONG_PTR*, const Gdiplus::GdiplusStartupInput*,
                                           Gdiplus::GdiplusStartupOutput*);
using ShutdownFn = void(WINAPI*)(ULONG_PTR);

template <typename Fn>
Fn Function(HMODULE hModule, const char* pszName) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(hModule, pszName)));
}

} // namespace

CGdiplusSession::CGdiplusSession() : m_hLibrary(LoadSystemLibrary(L"gdiplus.dll")) {
    if (m_hLibrary == nullptr) return;
    const auto pfnStartup = Function<StartupFn>(m_hLibrary, "GdiplusStartup");
    if (pfnStartup == nullptr || Function<ShutdownFn>(m_hLibrary, "GdiplusShutdown") == nullptr) return;
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback
    m_bStarted = pfnStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
}

CGdiplusSession::~CGdiplusSession() {
    // Never unloaded: windows and images of the run may still refer to it.
    if (m_bStarted) Function<ShutdownFn>(m_hLibrary, "GdiplusShutdown")(m_token);
}
