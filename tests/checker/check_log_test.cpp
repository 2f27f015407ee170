#include <gtest/gtest.h>

#include <atomic>

#include <cwchar>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/check_log.h"
#include "file_owner.h"
#include "handles.h"
#include "system_folders.h"
#include "checker_test_env.h"

namespace {

using checker_test::CPrivateTemp;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

void CreateFileOfSize(const std::wstring& path, size_t size) {
    ASSERT_TRUE(checker_test::WriteTextFile(path, std::string(size, 'x')));
}

TEST(CheckLog, LivesInTheTemporaryFolder) {
    CPrivateTemp temp;
    EXPECT_EQ(GetCheckLogPath(), temp.Path() + L"\\Vetra.log");
}

TEST(CheckLog, LineFormatEncodingAndLineEnds) {
    CPrivateTemp temp;
    SetLastError(1234);
    WriteCheckLog(L"update status:%d", 0);
    WriteCheckLog(L"second %s", L"line");

    const std::string bytes = zivo_test::ReadFileBytes(temp.LogPath());
    ASSERT_GE(bytes.size(), 4u);
    // No byte-order mark: the file starts with "[" in UTF-16LE.
    EXPECT_EQ(bytes.substr(0, 2), std::string("[\0", 2));
    // CR LF as UTF-16 code units ends the file.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));

    const std::wstring text = zivo_test::ReadUtf16File(temp.LogPath());
    const size_t firstEnd = text.find(L"\r\n");
    ASSERT_NE(firstEnd, std::wstring::npos);
    const std::string first = Narrow(text.substr(0, firstEnd));
    const std::regex pattern(
        R"(\[VETRAGO_EX\]\[(\d+):(\d+)\]\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  update status:0  Err:1234)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(first, match, pattern)) << first;
    EXPECT_EQ(std::stoul(match[1]), GetCurrentProcessId());
    EXPECT_EQ(std::stoul(match[2]), GetCurrentThreadId());
    EXPECT_EQ(temp.LogMessages(), (std::vector<std::wstring>{L"update status:0", L"second line"}));
    // The caller's error code survives the logging.
    SetLastError(1234);
    WriteCheckLog(L"x");
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(CheckLog, LineBuiltFromItsParts) {
    EXPECT_EQ(FormatCheckLogLine(4711, 4712, L"2021-05-27 08:45:23", L"update status:0", 0),
              L"[VETRAGO_EX][4711:4712]2021-05-27 08:45:23  update status:0  Err:0");
    // A time that could not be converted leaves nothing between "]" and the message.
    EXPECT_EQ(FormatCheckLogLine(1, 2, L"", L"m", 5), L"[VETRAGO_EX][1:2]  m  Err:5");
    // The error code is printed signed.
    EXPECT_EQ(FormatCheckLogLine(1, 2, L"t", L"m", 0x80070005), L"[VETRAGO_EX][1:2]t  m  Err:-2147024891");
}

// A removal's child appends to the log of its parent: lines of processes writing
// at once all arrive, none torn or mixed into another.
TEST(CheckLog, ProcessesAppendingAtOnceKeepEveryLineWhole) {
    CPrivateTemp temp;
    const int kProcesses = 4;
    const int kLines = 400;
    const std::wstring appender = zivo_test::BuildPath(L"tests/checker/vetrago_log_appender.exe");
    zivo_test::CChildProcess children[kProcesses];
    for (int p = 0; p < kProcesses; ++p)
        ASSERT_TRUE(children[p].Start(L"\"" + appender + L"\" \"" + temp.LogPath() + L"\" P" + std::to_wstring(p) +
                                      L" " + std::to_wstring(kLines)));
    for (auto& child : children) {
        DWORD code = 1;
        ASSERT_TRUE(child.Wait(60000, &code));
        EXPECT_EQ(code, 0u);
    }

    const std::wstring text = zivo_test::ReadUtf16File(temp.LogPath());
    const std::wstring padding(200, L'.');
    std::vector<int> next(kProcesses, 0);  // each process's lines arrive in its order
    size_t lines = 0, bad = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find(L"\r\n", pos);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = text.substr(pos, end - pos);
        pos = end + 2;
        ++lines;
        int process = -1, number = -1, consumed = 0;
        if (swscanf(line.c_str(), L"P%d %d %n", &process, &number, &consumed) != 2 || process < 0 ||
            process >= kProcesses || line.substr(consumed) != padding || number != next[process]) {
            if (++bad <= 3) ADD_FAILURE() << "line " << lines << ": " << Narrow(line.substr(0, 40));
            continue;
        }
        ++next[process];
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(lines, static_cast<size_t>(kProcesses * kLines));
    EXPECT_EQ(next, std::vector<int>(kProcesses, kLines));
}

// Something that is no checker holding the line lock costs one wait, not one per
// line, and no line.
TEST(CheckLog, LineLockHeldElsewhereCostsOneWaitAndNoLine) {
    ResetCheckLogLockBudget();
    CPrivateTemp temp;
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        HANDLE lock = CreateMutexW(nullptr, FALSE, CheckLogLockName(temp.LogPath()).c_str());
        WaitForSingleObject(lock, INFINITE);
        SetEvent(held);
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(lock);
        CloseHandle(lock);
    });
    WaitForSingleObject(held, INFINITE);
    const ULONGLONG start = GetTickCount64();
    for (const wchar_t* message : {L"one", L"two", L"three"}) WriteCheckLog(L"%s", message);
    const ULONGLONG elapsedMs = GetTickCount64() - start;
    SetEvent(release);
    holder.join();
    CloseHandle(release);
    CloseHandle(held);
    WriteCheckLog(L"after");
    EXPECT_EQ(temp.LogMessages(), (std::vector<std::wstring>{L"one", L"two", L"three", L"after"}));
    EXPECT_GE(elapsedMs, kCheckLogBusyLimitMs - 100u);  // the first line waited
    EXPECT_LT(elapsedMs, 2u * kCheckLogBusyLimitMs);   // the others did not
}

TEST(CheckLog, LockWaitsFitOneBudgetPerProcess) {
    struct Case {
        DWORD spentMs;
        bool lastWasBusy;
        DWORD waitMs;
    };
    const Case cases[] = {
        {.spentMs = 0, .lastWasBusy = false, .waitMs = kCheckLogBusyLimitMs},
        {.spentMs = 0, .lastWasBusy = true, .waitMs = 0},
        {.spentMs = kCheckLogWaitBudgetMs - 500, .lastWasBusy = false, .waitMs = 500},
        {.spentMs = kCheckLogWaitBudgetMs, .lastWasBusy = false, .waitMs = 0},
        {.spentMs = kCheckLogWaitBudgetMs + 7000, .lastWasBusy = false, .waitMs = 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckLogLockWaitMs(c.spentMs, c.lastWasBusy), c.waitMs) << c.spentMs << " " << c.lastWasBusy;
    // Short waits behind other checkers' lines cost nothing; longer ones their excess.
    EXPECT_EQ(CheckLogWaitCost(0), 0u);
    EXPECT_EQ(CheckLogWaitCost(kCheckLogWaitGraceMs), 0u);
    EXPECT_EQ(CheckLogWaitCost(1900), 1900u - kCheckLogWaitGraceMs);
    EXPECT_EQ(CheckLogWaitCost(1000000), kCheckLogWaitBudgetMs);
}

// A holder that lets each waiting line through just before its limit (and takes
// the lock again at once) cannot make every line wait: the process's lines wait
// one budget in all, then go without the lock. None is lost.
TEST(CheckLog, HolderThatLetsEachLineThroughLateCostsOneBudget) {
    ResetCheckLogLockBudget();
    CPrivateTemp temp;
    std::atomic<bool> stop{false};
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        HANDLE lock = CreateMutexW(nullptr, FALSE, CheckLogLockName(temp.LogPath()).c_str());
        while (!stop) {
            WaitForSingleObject(lock, INFINITE);
            SetEvent(held);
            for (int i = 0; i < 19 && !stop; ++i) Sleep(100);  // just under the line's limit
            // Queued again at once: the line's writer hands the lock straight back.
            ReleaseMutex(lock);
        }
        CloseHandle(lock);
    });
    WaitForSingleObject(held, INFINITE);
    const std::vector<std::wstring> lines = {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"};
    const ULONGLONG start = GetTickCount64();
    for (const auto& line : lines) WriteCheckLog(L"%s", line.c_str());
    const ULONGLONG elapsedMs = GetTickCount64() - start;
    stop = true;
    holder.join();
    CloseHandle(held);
    EXPECT_EQ(temp.LogMessages(), lines);
    // Each line let through late would take ten times 1.9 s.
    EXPECT_LT(elapsedMs, 2u * kCheckLogWaitBudgetMs) << elapsedMs << " ms";
}

TEST(CheckLog, OneLockPerLogWhateverTheCaseOfItsPath) {
    const std::wstring name = CheckLogLockName(L"C:\\Windows\\Temp\\Vetra.log");
    EXPECT_EQ(name.rfind(L"Local\\VetragoCheckLog-", 0), 0u) << Narrow(name);
    EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos) << "a name holds no further backslash";
    EXPECT_EQ(CheckLogLockName(L"c:\\WINDOWS\\temp\\vetra.LOG"), name);
    EXPECT_NE(CheckLogLockName(L"C:\\Users\\ann\\AppData\\Local\\Temp\\Vetra.log"), name);
}

TEST(CheckLog, TimeText) {
    SYSTEMTIME st = {};
    st.wYear = 2039;  // past the end of a 32-bit time_t
    st.wMonth = 1;
    st.wDay = 19;
    st.wHour = 3;
    st.wMinute = 14;
    st.wSecond = 8;
    EXPECT_EQ(FormatLogTime(st), L"2039-01-19 03:14:08");
    // A time that is no time gives an empty text.
    st.wMonth = 13;
    EXPECT_EQ(FormatLogTime(st), L"");
}

TEST(CheckLog, PercentSignInDataIsNotAFormat) {
    CPrivateTemp temp;
    WriteCheckLog(L"SetKey keyPath:%s fail", L"100%s %d %n done");
    EXPECT_EQ(temp.LogMessages(), (std::vector<std::wstring>{L"SetKey keyPath:100%s %d %n done fail"}));
}

TEST(CheckLog, LongMessageIsCut) {
    CPrivateTemp temp;
    const std::wstring longText(3000, L'a');
    WriteCheckLog(L"%s", longText.c_str());
    WriteCheckLog(L"%s", std::wstring(kCheckLogMessageChars, L'b').c_str());
    const auto messages = temp.LogMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::wstring(kCheckLogMessageChars, L'a'));
    EXPECT_EQ(messages[1], std::wstring(kCheckLogMessageChars, L'b'));
}

TEST(CheckLog, TrimDeletesOnlyAboveFiveMegabytes) {
    CPrivateTemp temp;
    CreateFileOfSize(temp.LogPath(), kCheckLogTrimBytes + 1);
    TrimCheckLog();
    EXPECT_EQ(GetFileAttributesW(temp.LogPath().c_str()), INVALID_FILE_ATTRIBUTES);
    WriteCheckLog(L"first of a new log");
    EXPECT_EQ(temp.LogMessages(), (std::vector<std::wstring>{L"first of a new log"}));

    CreateFileOfSize(temp.LogPath(), kCheckLogTrimBytes);
    TrimCheckLog();
    WriteCheckLog(L"grows");
    const std::string bytes = zivo_test::ReadFileBytes(temp.LogPath());
    EXPECT_GT(bytes.size(), kCheckLogTrimBytes);
    EXPECT_EQ(bytes.substr(0, 2), "xx");

    // No log at all is fine too.
    DeleteFileW(temp.LogPath().c_str());
    TrimCheckLog();
    EXPECT_EQ(GetFileAttributesW(temp.LogPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// A log held so that no line can be added (a user's reader, a scanner): the line
// goes to this process's sibling, which says why, and the next lines go back to the
// log once it is free; more held lines join the same sibling.
TEST(CheckLog, HeldLogSendsItsLinesToOneSibling) {
    CPrivateTemp temp;
    WriteCheckLog(L"before");
    std::vector<std::wstring> siblings;
    {
        const zivo::CHandle lock(CreateFileW(temp.LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        WriteCheckLog(L"while held");
        WriteCheckLog(L"still held");
    }
    WriteCheckLog(L"after");
    EXPECT_EQ(temp.LogMessages(), (std::vector<std::wstring>{L"before", L"after"}));
    for (const auto& name : zivo_test::FilesIn(temp.Path()))
        if (name != L"Vetra.log") siblings.push_back(temp.Path() + L"\\" + name);
    ASSERT_EQ(siblings.size(), 1u);
    EXPECT_EQ(checker_test::LogMessagesOf(siblings[0]),
              (std::vector<std::wstring>{temp.LogPath() + L" is not the checker's own file, this run logs here:" +
                                             siblings[0],
                                         L"while held", L"still held"}));
}

} // namespace

namespace {

bool IsSingleNameOnDisk(const std::wstring& path) {
    const zivo::CHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    return file && GetFileInformationByHandle(file.Get(), &info) && info.nNumberOfLinks == 1;
}

// A user makes the log's name a hard link of a file of theirs (or one they may
// not read): the line goes to a fresh log, the other file is untouched.
TEST(CheckLog, HardLinkAtTheLogsNameIsReplacedNotWrittenThrough) {
    CPrivateTemp temp;
    const std::wstring victim = temp.Path() + L"\\victim.txt";
    ASSERT_TRUE(checker_test::WriteTextFile(victim, "theirs"));
    ASSERT_TRUE(CreateHardLinkW(temp.LogPath().c_str(), victim.c_str(), nullptr));
    WriteCheckLog(L"after the link");
    EXPECT_EQ(zivo_test::ReadFileBytes(victim), "theirs");
    EXPECT_TRUE(IsSingleNameOnDisk(temp.LogPath()));
    EXPECT_TRUE(IsSingleNameOnDisk(victim));
    ASSERT_FALSE(temp.LogMessages().empty());
    EXPECT_EQ(temp.LogMessages().back(), L"after the link");
}

} // namespace

namespace {

TEST(CheckerFile, OnlyTheSystemTheAdministratorsOrTheOwnUserKeepAFile) {
    const struct {
        FileOwnerKind kind;
        bool keeps;
    } cases[] = {
        {FileOwnerKind::System, true},        {FileOwnerKind::Administrators, true},
        {FileOwnerKind::ProcessUser, true},   {FileOwnerKind::Other, false},
        {FileOwnerKind::Unknown, false},
    };
    for (const auto& c : cases) EXPECT_EQ(OwnerKeepsFile(c.kind), c.keeps) << static_cast<int>(c.kind);
}

// Under Wine the checker's own files are its user's.
TEST(CheckerFile, OwnFileIsTheProcessUsers) {
    CPrivateTemp temp;
    WriteCheckLog(L"line");
    const zivo::CHandle file(CreateFileW(temp.LogPath().c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    EXPECT_EQ(QueryFileOwnerKind(file.Get()), FileOwnerKind::ProcessUser);
}

// A log another user created first (in C:\Windows\Temp, as its owner, to read it):
// the checker's first line goes to a log of its own, the other's file is gone.
TEST(CheckLog, LogOwnedByAnotherUserIsReplaced) {
    CPrivateTemp temp;
    WriteCheckLog(L"planted line");
    struct SOwnerSeam {
        SOwnerSeam() { SetFileOwnerQuery([](HANDLE) { return FileOwnerKind::Other; }); }
        ~SOwnerSeam() { SetFileOwnerQuery(nullptr); }
    };
    {
        SOwnerSeam other;
        WriteCheckLog(L"first own line");
    }
    EXPECT_EQ(temp.LogMessages(), (std::vector<std::wstring>{L"first own line"}));
    WriteCheckLog(L"second own line");  // now the checker's: kept
    EXPECT_EQ(temp.LogMessages().size(), 2u);
}

// A host link at the log's name (Windows resolves it as Wine does when the reparse
// flag is not given): lines never reach the file behind it, which the start-up trim
// leaves whatever its size; the lines go to a sibling that says why.
TEST(CheckLog, LinkAtTheLogsNameIsNeitherWrittenThroughNorTrimmedBehind) {
    CPrivateTemp temp;
    const std::wstring victim = temp.Path() + L"\\victim.bin";
    CreateFileOfSize(victim, kCheckLogTrimBytes + 1);
    ASSERT_TRUE(zivo_test::MakeUnixSymlink(victim, temp.LogPath()));
    TrimCheckLog();
    WriteCheckLog(L"a line");
    zivo_test::RemoveUnixSymlink(temp.LogPath());
    EXPECT_EQ(zivo_test::ReadFileBytes(victim), std::string(kCheckLogTrimBytes + 1, 'x'));
    std::wstring sibling;
    for (const auto& name : zivo_test::FilesIn(temp.Path()))
        if (name != L"victim.bin" && name != L"Vetra.log") sibling = temp.Path() + L"\\" + name;
    EXPECT_EQ(checker_test::LogMessagesOf(sibling),
              (std::vector<std::wstring>{temp.LogPath() + L" is not the checker's own file, this run logs here:" + sibling,
                                         L"a line"}));
}

// A temporary folder that is a link: the log goes to the Windows folder's Temp,
// whose first line of the run names the refused folder.
TEST(CheckLog, LinkedTemporaryFolderLeavesTheLogToTheWindowsTemp) {
    zivo_test::CTempDir real;
    const std::wstring link = real.Path() + L"-link";
    ASSERT_TRUE(zivo_test::MakeUnixSymlink(real.Path(), link));
    {
        const zivo_test::CEnvironmentValue tmp(L"TMP", link), temp(L"TEMP", link);
        const std::wstring windowsLog = GetWindowsFolder() + L"\\Temp\\Vetra.log";
        EXPECT_EQ(GetCheckLogPath(), windowsLog);
        const std::wstring unique = L"through a linked folder " + std::to_wstring(GetTickCount64());
        WriteCheckLog(L"%s", unique.c_str());
        EXPECT_TRUE(zivo_test::FilesIn(real.Path()).empty());
        const std::vector<std::wstring> lines = checker_test::LogMessagesOf(windowsLog);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], link + L"\\ is not the folder it names, this run logs here:" + windowsLog);
        EXPECT_EQ(lines.back(), unique);
    }
    zivo_test::RemoveUnixSymlink(link);
}

} // namespace
