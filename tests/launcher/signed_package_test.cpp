// The reader on the fixture's signed package (osslsigncode put the certificate
// table behind the trailer): the same files as the payload, byte for byte.
#include <gtest/gtest.h>

#include "launcher_test_env.h"
#include "unpack.h"

namespace {

TEST(SignedPackageTest, ExtractsTheSameFilesAsTheUnsignedPackage) {
    const std::wstring fixture = launcher_test::RunPackagePath(L"");
    for (const wchar_t* package : {L"Zivo.exe", L"Zivo-signed.exe"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(package)));
        ASSERT_TRUE(launcher_test::PathExists(fixture + package))
            << "The packages of the ctest fixture launcher_run_packages are missing (it needs the native "
               "ostrel-pack, openssl and osslsigncode): run these tests through ctest / scripts/test.sh.";
        launcher_test::CPrivateTemp temp;
        CUnPack unpack(fixture + package);
        EXPECT_TRUE(unpack.UnPackFiles());
        for (const wchar_t* name : {L"run.bat", L"launch_probe.exe", L"setup.ini", L"data.bin", L"empty.txt"}) {
            EXPECT_EQ(zivo_test::ReadFileBytes(temp.UnpackDir() + L"\\" + name),
                      zivo_test::ReadFileBytes(fixture + L"payload\\" + name))
                << testing::PrintToString(std::wstring(name));
        }
    }
}

} // namespace
