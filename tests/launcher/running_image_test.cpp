// Whether the package handle is the running program's own file. Renaming a running
// program and putting another file under its name is what this tells apart.
#include <gtest/gtest.h>

#include "handles.h"
#include "launcher_test_env.h"
#include "running_image.h"

namespace {

zivo::CHandle OpenForReading(const std::wstring& path) {
    return zivo::CHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

TEST(RunningImageTest, OwnImageMatchesAndACopyDoesNot) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    zivo_test::CTempDir temp;
    const std::wstring copy = temp.Path() + L"\\copy.exe";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));

    const zivo::CHandle own = OpenForReading(self);
    const zivo::CHandle other = OpenForReading(copy);
    ASSERT_TRUE(own && other);
    EXPECT_EQ(ostrel::MatchRunningImage(own.Get()), ostrel::ImageMatch::Same);
    EXPECT_EQ(ostrel::MatchRunningImage(other.Get()), ostrel::ImageMatch::Different);
}

} // namespace
