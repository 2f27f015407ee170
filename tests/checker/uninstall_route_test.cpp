/*
 * Tests how an uninstall is routed and which commands it runs. ChooseUninstallRoute maps three
 * inputs to a named route. ChooseForceKind reads the server key through a callback, and only for
 * records that need it. The two builders add silence, logging and response-file switches to an
 * existing uninstall string.
 */
#include <gtest/gtest.h>

#include "discover/install_decision.h"
#include "product_codes.h"
#include "flows/route_forced.h"
#include "flows/route_response_file.h"
#include "flows/route_windows_installer.h"
#include "flows/uninstall_route.h"

namespace {

using checker_test::kBusinessCode;

// useMsi 1 always gives windowsInstaller. With useMsi 0, an interactive run keeps the string as it
// is. A silent run uses the response file, or the forced route when there is a console user token.
TEST(ChooseUninstallRoute, EveryInput) {
    // The routes by the names the plan gives them.
    const std::wstring WindowsInstaller = L"windowsInstaller", AsIs = L"asIs", ResponseFile = L"responseFile",
                       Forced = L"forced";
    const struct {
        bool consoleUserToken;
        int useMsi;
        BOOL silent;
        std::wstring route;
    } cases[] = {
        {.consoleUserToken = false, .useMsi = 1, .silent = FALSE, .route = WindowsInstaller},
        {.consoleUserToken = true, .useMsi = 1, .silent = FALSE, .route = WindowsInstaller},
        {.consoleUserToken = false, .useMsi = 1, .silent = TRUE, .route = WindowsInstaller},
        {.consoleUserToken = true, .useMsi = 1, .silent = TRUE, .route = WindowsInstaller},
        {.consoleUserToken = false, .useMsi = 0, .silent = FALSE, .route = AsIs},
        {.consoleUserToken = true, .useMsi = 0, .silent = FALSE, .route = AsIs},
        {.consoleUserToken = false, .useMsi = 0, .silent = TRUE, .route = ResponseFile},
        {.consoleUserToken = true, .useMsi = 0, .silent = TRUE, .route = Forced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.consoleUserToken << c.useMsi << c.silent);
        EXPECT_EQ(ChooseUninstallRoute(c.consoleUserToken, c.useMsi, c.silent).planName.value, c.route);
    }
}

TEST(ChooseForceKind, BusinessEditionSharingTheStreamerKeyIsKindTwo) {
    // One counter is shared by every reader that serverKey makes, so it counts every time the key
    // is read.
    int asked = 0;
    const auto serverKey = [&asked](const wchar_t* id) {
        return [&asked, id] { ++asked; return std::wstring(id); };
    };
    // Same digits as a code but in lowercase: it must not match kBusinessCode. Comparing it
    // therefore gives kind 1.
    const std::wstring lower = L"{e4b92c17-3d8f-4a61-b07e-5c2d9f1a6b83}";
    EXPECT_EQ(ChooseForceKind(UPDATE_COMPATIBLE, kBusinessCode, serverKey(kBusinessCode)), 2);
    EXPECT_EQ(ChooseForceKind(UPDATE_COMPATIBLE | UPDATE_MULTIPLE, kBusinessCode,
                              serverKey(kBusinessCode)), 2);
    EXPECT_EQ(ChooseForceKind(UPDATE_COMPATIBLE, kBusinessCode, serverKey(L"")), 1);  // no key
    EXPECT_EQ(ChooseForceKind(UPDATE_COMPATIBLE, kBusinessCode, serverKey(L"{other}")), 1);
    EXPECT_EQ(ChooseForceKind(UPDATE_COMPATIBLE, kBusinessCode, serverKey(lower.c_str())), 1);
    // Five calls with the compatible flag and the business code read the key five times. The three
    // calls below leave the count at 5, so the key is not read for them.
    EXPECT_EQ(asked, 5);
    // Another code, or a record without the compatible flag: the key is not read.
    EXPECT_EQ(ChooseForceKind(UPDATE_COMPATIBLE, lower, serverKey(lower.c_str())), 1);
    EXPECT_EQ(ChooseForceKind(UPDATE_MAJOR, kBusinessCode, serverKey(kBusinessCode)), 0);
    EXPECT_EQ(ChooseForceKind(UPDATE_DIFF_PRODUCT, kBusinessCode, serverKey(kBusinessCode)), 0);
    EXPECT_EQ(asked, 5);
}

// Silence adds /qn before the quoted log switch. The response-file form appends -s and -f1 with
// uninst.iss in the given folder, quoted.
TEST(UninstallCommands, WindowsInstallerAndResponseFileForms) {
    EXPECT_EQ(BuildMsiUninstallCommand(L"MsiExec.exe /X{A}", L"C:\\T\\Vetra.log.txt", TRUE),
              L"MsiExec.exe /X{A} /qn /l*v \"C:\\T\\Vetra.log.txt\"");
    EXPECT_EQ(BuildMsiUninstallCommand(L"MsiExec.exe /X{A}", L"C:\\T\\Vetra.log.txt", FALSE),
              L"MsiExec.exe /X{A} /l*v \"C:\\T\\Vetra.log.txt\"");
    EXPECT_EQ(BuildResponseFileCommand(L"\"C:\\Old\\setup.exe\" -removeonly", L"C:\\T\\unpack"),
              L"\"C:\\Old\\setup.exe\" -removeonly -s -f1\"C:\\T\\unpack\\uninst.iss\"");
}


} // namespace
