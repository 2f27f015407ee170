/*
 * Checks the launcher's log helpers on fixed inputs: how one log line is laid out from a process
 * id, a local time, a message and a last-error code; printf-style message formatting and where it
 * cuts a long message; the text that joins a file's path with a system error description; and the
 * test of free space against a file's size.
 */
#include <gtest/gtest.h>

#include "log_format.h"
#include "unpack.h"

namespace {

TEST(LogFormatTest, LineCarriesProcessTimeMessageAndError) {
    SYSTEMTIME time = {};
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 7;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 1;
    // The line is "[pid]", the time as YYYY-MM-DD hh:mm:ss with zero-padded fields (month 3 gives
    // 03, minute 5 gives 05), two spaces, the message, then " (Last=n)" with the error code.
    EXPECT_EQ(ostrel::FormatLogLine(4242, time, L"[CUnPack::FindHeader] Sign Size:0", 0),
              L"[4242]2024-03-07 09:05:01  [CUnPack::FindHeader] Sign Size:0 (Last=0)");
    EXPECT_EQ(ostrel::FormatLogLine(1, time, L"m", 5), L"[1]2024-03-07 09:05:01  m (Last=5)");
}

TEST(LogFormatTest, MessageIsFormattedAndCutAt1022Characters) {
    EXPECT_EQ(ostrel::FormatLogMessage(L"[%s] (%d/%d)UnPack file name:%s (%llu)", L"CUnPack::UnPackFiles", 2, 5,
                                       L"C:\\T\\unpack\\run.bat", 11ULL),
              L"[CUnPack::UnPackFiles] (2/5)UnPack file name:C:\\T\\unpack\\run.bat (11)");
    EXPECT_EQ(ostrel::FormatLogMessage(L"[%s]  FreeSpace:%lld FileSize:%lld", L"T", 5000000000LL, 0LL),
              L"[T]  FreeSpace:5000000000 FileSize:0");
    const std::wstring fits(1022, L'a');
    EXPECT_EQ(ostrel::FormatLogMessage(L"%s", fits.c_str()), fits);
    // Three characters past the limit are dropped, so the result equals the 1022-character input:
    // 1022 is the longest message kept whole.
    EXPECT_EQ(ostrel::FormatLogMessage(L"%s", (fits + L"bcd").c_str()), fits);
}

TEST(LogFormatTest, FileErrorNamesTheFileAndTheFailure) {
    EXPECT_EQ(ostrel::DescribeFileError(L"Access is denied.\r\n", L"C:\\T\\unpack\\a.txt"),
              L"C:\\T\\unpack\\a.txt: Access is denied.");
    // An empty description gives an empty result, not the path and a colon; above, the
    // description's trailing CR LF is stripped.
    EXPECT_EQ(ostrel::DescribeFileError(L"", L"C:\\a.txt"), L"");
}

TEST(FreeSpaceTest, EqualIsEnough) {
    EXPECT_TRUE(ostrel::HasRoomFor(1024, 1024));
    EXPECT_FALSE(ostrel::HasRoomFor(1023, 1024));
    EXPECT_TRUE(ostrel::HasRoomFor(0, 0));
    // Values near the top of the 64-bit range still compare exactly: one byte short of the size is
    // refused.
    EXPECT_FALSE(ostrel::HasRoomFor(~0ULL - 1, ~0ULL));
}

} // namespace
