/*
 * Feeds download paths through ParseDeployCode and StoreDeployCode and reads back what lands under
 * kServerKeyPath in the registry's 32-bit view. DCode is checked always, and CloudRegion only when
 * the code had a region. Paths that do not parse must leave no key at all, and the 64-bit view
 * must never receive the key.
 */
#include <gtest/gtest.h>

#include "deploy_code.h"
#include "reg_sandbox.h"
#include "server_key.h"

namespace {

struct StoreCase {
    const wchar_t* path;
    const wchar_t* dcode;   // null: the key stays untouched
    const wchar_t* region;  // null: no CloudRegion
};

TEST(DeployCodeStoreTest, ValuesLandInTheSettingsKeyOfTheDefaultView) {
    // For example, "...123456us" stores DCode "ABCDEF123456US" with CloudRegion "US".
    // "...123456u_" stores only "ABCDEF123456".
    const StoreCase cases[] = {
        {.path = L"C:\\dl\\Zivozaro-ABCDEF123456.exe", .dcode = L"ABCDEF123456", .region = nullptr},
        {.path = L"C:\\dl\\Zivozaro-ABCDEF123456us.exe", .dcode = L"ABCDEF123456US", .region = L"US"},
        {.path = L"C:\\dl\\Zivozaro-ABCDEF123456u_.exe", .dcode = L"ABCDEF123456", .region = nullptr},
        {.path = L"C:\\dl-ABCDEF123456\\Zivozaro.exe", .dcode = nullptr, .region = nullptr},
        {.path = L"C:\\dl\\Zivozaro-ABCDEF12345!.exe", .dcode = nullptr, .region = nullptr},
        {.path = L"C:\\dl\\Zivozaro.exe", .dcode = nullptr, .region = nullptr},
    };
    CRegSandbox sandbox({kServerKeyPath});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        // Cleared for every case, so values left by one case cannot satisfy the next.
        sandbox.Clear();
        ostrel::DeployCode code;
        // StoreDeployCode runs only on a successful parse. The null-dcode rows are exactly the
        // paths that do not parse.
        if (ostrel::ParseDeployCode(c.path, code)) ostrel::StoreDeployCode(code);
        if (c.dcode == nullptr) {
            EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY));
            continue;
        }
        std::wstring text;
        EXPECT_TRUE(RawGetString(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY, L"DCode", text));
        EXPECT_EQ(text, c.dcode);
        // RawGetString's result must match whether a region is expected, so CloudRegion is written
        // only when there is one.
        EXPECT_EQ(RawGetString(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_32KEY, L"CloudRegion", text),
                  c.region != nullptr);
        if (c.region != nullptr) {
            EXPECT_EQ(text, c.region);
        }
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kServerKeyPath, KEY_WOW64_64KEY));
    }
}

} // namespace
