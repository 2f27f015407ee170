// Where the working folder goes and how it is named: the system's temporary folder
// (SystemTemp where the launcher may create, else Temp), never the user's, under a
// name of random hex digits.
#include <gtest/gtest.h>

#include <windows.h>

#include "working_folder_place.h"

namespace {

// Each case pairs a Windows folder with whether SystemTemp accepts a create. The parent always
// ends in one backslash, whether or not the input did: "D:\WINNT\" gives "D:\WINNT\SystemTemp\"
// with no doubled separator.
TEST(WorkingFolderPlaceTest, ParentIsSystemTempWhereItAcceptsACreateElseTemp) {
    struct Case {
        const wchar_t* windows;
        bool accepts;
        const wchar_t* parent;
    };
    const Case cases[] = {
        {.windows = L"C:\\Windows", .accepts = true, .parent = L"C:\\Windows\\SystemTemp\\"},
        {.windows = L"C:\\Windows", .accepts = false, .parent = L"C:\\Windows\\Temp\\"},
        {.windows = L"D:\\WINNT\\", .accepts = true, .parent = L"D:\\WINNT\\SystemTemp\\"},
        {.windows = L"D:\\WINNT\\", .accepts = false, .parent = L"D:\\WINNT\\Temp\\"},
        // Never a path relative to whatever folder is current.
        {.windows = L"", .accepts = true, .parent = L""},
        {.windows = L"", .accepts = false, .parent = L""},
    };
    // The streamed folder and flag identify the failing case, since every case shares this one
    // assertion.
    for (const auto& c : cases) {
        EXPECT_EQ(ostrel::WorkingFolderParent(c.windows, c.accepts), c.parent)
            << testing::PrintToString(std::wstring(c.windows)) << " accepts:" << c.accepts;
    }
    // SystemTempFolder builds the same SystemTemp path on its own, without the accept check.
    EXPECT_EQ(ostrel::SystemTempFolder(L"C:\\Windows"), L"C:\\Windows\\SystemTemp\\");
    EXPECT_EQ(ostrel::SystemTempFolder(L""), L"");
}

// A taken-name error counts as accepting because the create reached the folder and only the name
// clashed. Path, access and sharing errors make the parent fall back to Temp.
TEST(WorkingFolderPlaceTest, OnlySuccessOrATakenNameShowsThatAFolderAcceptsCreates) {
    struct Case {
        DWORD error;
        bool taken;
        bool accepts;
    };
    const Case cases[] = {
        {.error = ERROR_SUCCESS, .taken = false, .accepts = true},
        {.error = ERROR_ALREADY_EXISTS, .taken = true, .accepts = true},
        {.error = ERROR_FILE_EXISTS, .taken = true, .accepts = true},
        // SystemTemp missing (older Windows, Wine), or only SYSTEM may create there.
        {.error = ERROR_PATH_NOT_FOUND, .taken = false, .accepts = false},
        {.error = ERROR_FILE_NOT_FOUND, .taken = false, .accepts = false},
        {.error = ERROR_ACCESS_DENIED, .taken = false, .accepts = false},
        {.error = ERROR_SHARING_VIOLATION, .taken = false, .accepts = false},
    };
    // In every case a taken name implies acceptance, but not the reverse: ERROR_SUCCESS accepts
    // without a taken name.
    for (const auto& c : cases) {
        EXPECT_EQ(ostrel::IsNameTaken(c.error), c.taken) << c.error;
        EXPECT_EQ(ostrel::AcceptsCreate(c.error), c.accepts) << c.error;
    }
}

TEST(WorkingFolderPlaceTest, NameIsUnpackAndTheRandomBytesAsLowercaseHex) {
    uint8_t random[ostrel::kFolderNameRandomBytes] = {};
    // Byte i is i*17+0x0A, so byte 0 is 0x0a and byte 1 is 0x1b. The expected name shows each byte
    // as two lowercase digits, in order, after "unpack.".
    for (size_t i = 0; i < sizeof(random); ++i) random[i] = static_cast<uint8_t>(i * 17 + 0x0A);
    EXPECT_EQ(ostrel::WorkingFolderName(random), L"unpack.0a1b2c3d4e5f708192a3b4c5d6e7f809");
    uint8_t zero[ostrel::kFolderNameRandomBytes] = {};
    EXPECT_EQ(ostrel::WorkingFolderName(zero), L"unpack.00000000000000000000000000000000");
    // All-0xFF bytes check the lowercase letters at the top of the byte range.
    uint8_t ones[ostrel::kFolderNameRandomBytes];
    for (auto& b : ones) b = 0xFF;
    EXPECT_EQ(ostrel::WorkingFolderName(ones), L"unpack.ffffffffffffffffffffffffffffffff");
}

} // namespace
