// The checker's dialogs as a user meets them: each case opens one dialog in a host
// process (tests/checker/dialog_host) under a user-interface language, reads what
// it shows, closes it one way and checks the result the checker gets back.
#include "checker_resource.h"
#include "run/dialogs.h"
#include "test_env.h"
#include "text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace zivo_test;

// Every dialog carries this title, whatever the language.
const wchar_t kCaption[] = L"Vantelo Zivozaro";
// This message stays English in every locale. The German and Russian cases expect it unchanged and
// check only the button.
const wchar_t kPackageErrorMessage[] =
    L"Can't get PRODUCTID and UPGRADEID from iss file.\nPlease check iss file again.";
// Shared by the English and German cases, because the German table keeps this notice in English.
const wchar_t kNewerNoticeEnglish[] =
    L"You currently have a newer version of Vantelo Zivozaro installed.";

// Wine takes a program's user-interface language from the locale of its Unix
// process, which a Windows parent cannot change for its child; so ctest starts
// this program once per language with LC_ALL set (tests/checker/dialogs.cmake),
// each run taking the cases of its language, and the host inherits it.
struct Locale {
    // The host inherits this from the test's environment, so it has to be set before the test
    // starts.
    const wchar_t* name;  // LC_ALL of the test run
    // This is compared, formatted as "0x%04x", with the host's uiLanguage line, and CasesIn groups
    // the cases by it.
    LANGID uiLanguage;    // what Wine makes of it
};
const Locale kEnglish{.name = L"C.UTF-8", .uiLanguage = 0x0409};
const Locale kGerman{.name = L"de_DE.UTF-8", .uiLanguage = 0x0407};
const Locale kRussian{.name = L"ru_RU.UTF-8", .uiLanguage = 0x0419};

// Button1 clicks IDOK and Button2 clicks IDCANCEL, and kCases expects them to end with 1 and 2.
// TitleBar sends a close from the title bar, which kCases expects to end with 0.
enum class CloseBy { Button1, Button2, TitleBar };

// A text the user reads in the dialog.
struct ControlText {
    // The id passed to GetDlgItem. IDOK and IDCANCEL stand for the buttons.
    int controlId;
    std::wstring text;
};

// One opened dialog. An empty texts list checks only the caption, defaultButton must carry
// BS_DEFPUSHBUTTON, and result is the host's exit code.
struct DialogCase {
    const char* name;
    int dialogId;
    Locale locale;
    std::vector<ControlText> texts;
    int defaultButton;
    CloseBy closeBy;
    DWORD result;
};

// The newer-version and package-error dialogs have only IDCANCEL, labelled OK, so their OK ends
// with 2.
const DialogCase kCases[] = {
    {.name = "OtherProductEnglishContinue", .dialogId = IDD_OTHER_PRODUCT, .locale = kEnglish,
     .texts = {{.controlId = IDC_OTHER_WELCOME, .text = L"Welcome to Vantelo Zivozaro!"},
               {.controlId = IDC_OTHER_QUESTION,
                .text = L"You currently have another version of Vantelo Zivozaro installed.\n"
                        L"Do you want to remove it and install the new version?"},
               {.controlId = IDOK, .text = L"Continue"},
               {.controlId = IDCANCEL, .text = L"Cancel"}},
     .defaultButton = IDOK, .closeBy = CloseBy::Button1, .result = 1},
    {.name = "OtherProductGermanCancel", .dialogId = IDD_OTHER_PRODUCT, .locale = kGerman,
     .texts = {{.controlId = IDC_OTHER_WELCOME, .text = L"Willkommen bei Vantelo Zivozaro!"},
               {.controlId = IDC_OTHER_QUESTION,
                .text = L"Auf diesem Computer ist bereits eine andere Version von Vantelo Zivozaro "
                        L"installiert.\nMöchten Sie diese entfernen und die neue Version installieren?"},
               {.controlId = IDOK, .text = L"Fortfahren"},
               {.controlId = IDCANCEL, .text = L"Abbrechen"}},
     .defaultButton = IDOK, .closeBy = CloseBy::Button2, .result = 2},
    {.name = "OtherProductTitleBarClose", .dialogId = IDD_OTHER_PRODUCT, .locale = kEnglish,
     .texts = {},
     .defaultButton = IDOK, .closeBy = CloseBy::TitleBar, .result = 0},
    {.name = "MultipleProductsEnglishOk", .dialogId = IDD_MULTIPLE_PRODUCTS, .locale = kEnglish,
     .texts = {{.controlId = IDC_MULTIPLE_QUESTION,
                .text = L"You currently have multiple Vantelo Streamers installed. Do you want to "
                        L"remove them and install the new version? Your settings will be retained."},
               {.controlId = IDOK, .text = L"OK"},
               {.controlId = IDCANCEL, .text = L"Cancel"}},
     .defaultButton = IDOK, .closeBy = CloseBy::Button1, .result = 1},
    {.name = "MultipleProductsGermanCancel", .dialogId = IDD_MULTIPLE_PRODUCTS, .locale = kGerman,
     .texts = {{.controlId = IDC_MULTIPLE_QUESTION,
                .text = L"Auf diesem Computer sind mehrere Vantelo-Streamer installiert. Möchten Sie "
                        L"diese entfernen und die neue Version installieren? Ihre Einstellungen "
                        L"bleiben erhalten."},
               {.controlId = IDOK, .text = L"OK"},
               {.controlId = IDCANCEL, .text = L"Abbrechen"}},
     .defaultButton = IDOK, .closeBy = CloseBy::Button2, .result = 2},
    {.name = "NewerVersionEnglishOk", .dialogId = IDD_NEWER_VERSION, .locale = kEnglish,
     .texts = {{.controlId = IDC_NEWER_NOTICE, .text = kNewerNoticeEnglish}, {.controlId = IDCANCEL, .text = L"OK"}},
     .defaultButton = IDCANCEL, .closeBy = CloseBy::Button2, .result = 2},
    {.name = "NewerVersionStaysEnglishInGerman", .dialogId = IDD_NEWER_VERSION, .locale = kGerman,
     .texts = {{.controlId = IDC_NEWER_NOTICE, .text = kNewerNoticeEnglish}, {.controlId = IDCANCEL, .text = L"OK"}},
     .defaultButton = IDCANCEL, .closeBy = CloseBy::TitleBar, .result = 0},
    {.name = "NewerVersionRussianIsTranslated", .dialogId = IDD_NEWER_VERSION, .locale = kRussian,
     .texts = {{.controlId = IDC_NEWER_NOTICE,
                .text = L"На компьютере уже установлена более новая версия Vantelo Zivozaro."},
               {.controlId = IDCANCEL, .text = L"ОК"}},
     .defaultButton = IDCANCEL, .closeBy = CloseBy::Button2, .result = 2},
    {.name = "PackageErrorEnglishOk", .dialogId = IDD_PACKAGE_ERROR, .locale = kEnglish,
     .texts = {{.controlId = IDC_PKGERR_MESSAGE, .text = kPackageErrorMessage}, {.controlId = IDCANCEL, .text = L"OK"}},
     .defaultButton = IDCANCEL, .closeBy = CloseBy::Button2, .result = 2},
    {.name = "PackageErrorGermanTitleBarClose", .dialogId = IDD_PACKAGE_ERROR, .locale = kGerman,
     .texts = {{.controlId = IDC_PKGERR_MESSAGE, .text = kPackageErrorMessage}, {.controlId = IDCANCEL, .text = L"OK"}},
     .defaultButton = IDCANCEL, .closeBy = CloseBy::TitleBar, .result = 0},
    {.name = "PackageErrorRussianTranslatesOnlyTheButton", .dialogId = IDD_PACKAGE_ERROR, .locale = kRussian,
     .texts = {{.controlId = IDC_PKGERR_MESSAGE, .text = kPackageErrorMessage}, {.controlId = IDCANCEL, .text = L"ОК"}},
     .defaultButton = IDCANCEL, .closeBy = CloseBy::Button2, .result = 2},
};

using Report = std::map<std::wstring, std::wstring>;

// Each line is split at its first '=', so a value may contain further '=' signs. Lines without one
// are skipped, and a repeated key keeps its last value.
Report ReadReport(const std::wstring& path) {
    Report report;
    const std::wstring text = ReadUtf16File(path);
    // A text without a final CRLF still yields its last line, since end then falls back to the
    // size.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = text.substr(start, end - start);
        const size_t eq = line.find(L'=');
        if (eq != std::wstring::npos) report[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 2;
    }
    return report;
}

// The host writes its report once its dialog is visible.
Report WaitForReport(const std::wstring& path) {
    // This polls for up to about 10 seconds (200 × 50 ms). The window key appears only once the
    // host has seen its dialog, and the host moves a finished temporary file into place, so a
    // report that has been found is never partial.
    for (int i = 0; i < 200; ++i) {
        Report report = ReadReport(path);
        if (report.count(L"window")) return report;
        Sleep(50);
    }
    return {};
}

// gtest prints narrow strings, so wide texts are shown as UTF-8 in failure messages.
std::string Utf8(const std::wstring& text) { return zivo::BytesFromWide(CP_UTF8, text); }

// Matches the host's "%ldx%ld" form; for example, Size(32, 32) gives "32x32".
std::wstring Size(int width, int height) {
    return std::to_wstring(width) + L"x" + std::to_wstring(height);
}

// A control's rectangle relative to the dialog's client area.
RECT ClientRect(HWND dialog, int controlId) {
    RECT rect = {};
    GetWindowRect(GetDlgItem(dialog, controlId), &rect);
    // With a null source the rectangle is taken as screen coordinates and mapped into the dialog's
    // client area. The count 2 covers the RECT's two corners.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Width and height are checked instead of right and bottom, so that a failure names the size that
// is wrong.
void ExpectRect(const RECT& rect, LONG left, LONG top, LONG width, LONG height, const char* what) {
    EXPECT_EQ(rect.left, left) << what;
    EXPECT_EQ(rect.top, top) << what;
    EXPECT_EQ(rect.right - rect.left, width) << what;
    EXPECT_EQ(rect.bottom - rect.top, height) << what;
}

// The package-error dialog has a fixed window of 300×155 with its title and picture hidden. The
// message and the button sit at these client-pixel positions.
void ExpectPackageErrorLayout(HWND dialog) {
    RECT window = {};
    GetWindowRect(dialog, &window);
    EXPECT_EQ(window.right - window.left, 300);
    EXPECT_EQ(window.bottom - window.top, 155);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_PKGERR_MESSAGE)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_PKGERR_TITLE)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_PKGERR_PICTURE)));
    ExpectRect(ClientRect(dialog, IDC_PKGERR_MESSAGE), 35, 20, 230, 40, "message");
    ExpectRect(ClientRect(dialog, IDCANCEL), 105, 75, 90, 30, "button");
}

// Failure messages name the case, not its bytes.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class DialogTest : public testing::TestWithParam<DialogCase> {};

TEST_P(DialogTest, ShowsTranslatedTextsCentredAndReturnsTheButton) {
    const DialogCase& c = GetParam();
    // Without a display no dialog can appear, so the case stops here.
    ASSERT_TRUE(HaveDisplay());
    CTempDir temp;
    const std::wstring reportPath = temp.Path() + L"\\report.txt";

    CChildProcess host;
    // No close delay is passed, so the host never closes its dialog itself; this test closes it
    // below.
    ASSERT_TRUE(host.Start(L"\"" + zivo_test::ProgramPath(L"tests/checker/dialog_host.exe") + L"\" " +
                           std::to_wstring(c.dialogId) + L" \"" + reportPath + L"\""));
    // The dialog is looked up by the host's process id, and the report is then awaited separately.
    HWND dialog = WaitForAnyDialog(host.Id());
    ASSERT_TRUE(dialog) << "no dialog appeared";
    const Report open = WaitForReport(reportPath);
    ASSERT_FALSE(open.empty()) << "the host wrote no report";
    wchar_t language[16] = {};
    // Formatted as the host formats it, so that the two strings compare equal.
    swprintf(language, 16, L"0x%04x", c.locale.uiLanguage);
    ASSERT_EQ(open.at(L"uiLanguage"), language)
        << "the host did not get the user-interface language of LC_ALL=" << Utf8(c.locale.name)
        << ": run this case through ctest, and generate the locale (scripts/setup.sh does)";

    // What the user reads: the caption and every text from the right table.
    EXPECT_EQ(WindowText(dialog), kCaption);
    // Each listed control must show exactly the text from its language's table.
    for (const ControlText& shown : c.texts)
        EXPECT_EQ(WindowText(GetDlgItem(dialog, shown.controlId)), shown.text) << "control " << shown.controlId;
    // The default button is read from the style bit of the control itself.
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, c.defaultButton), GWL_STYLE) & BS_DEFPUSHBUTTON);

    if (c.dialogId == IDD_PACKAGE_ERROR) ExpectPackageErrorLayout(dialog);
    if (c.dialogId == IDD_OTHER_PRODUCT) {
        // The report line is face, height, weight and charset, in the order the host writes them.
        EXPECT_EQ(open.at(L"welcomeFont"), L"Helvetica,0,0,0");
    }

    // Centred on the desktop, in whole pixels.
    RECT desktop = {}, window = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(dialog, &window);
    // Whole-pixel centring by integer division: with a desktop 1024 wide and a window 300 wide,
    // left must be (1024−300)/2 = 362.
    EXPECT_EQ(window.left, ((desktop.right - desktop.left) - (window.right - window.left)) / 2);
    EXPECT_EQ(window.top, ((desktop.bottom - desktop.top) - (window.bottom - window.top)) / 2);

    // The checker's icon in both window sizes (icon handles do not cross processes
    // under Wine, so the host measures them).
    EXPECT_EQ(open.at(L"iconBig"), Size(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    EXPECT_EQ(open.at(L"iconSmall"), Size(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)));

    switch (c.closeBy) {
    case CloseBy::Button1: ASSERT_TRUE(ClickButton(dialog, IDOK)); break;
    case CloseBy::Button2: ASSERT_TRUE(ClickButton(dialog, IDCANCEL)); break;
    case CloseBy::TitleBar: CloseByTitleBar(dialog); break;
    }
    // Starts at 99, the host's own code for a bad command line, so that a stale value cannot pass
    // as a result.
    DWORD exitCode = 99;
    ASSERT_TRUE(host.Wait(15000, &exitCode)) << "the dialog did not close";
    // The host's exit code is the dialog's result, which the close method determines.
    EXPECT_EQ(exitCode, c.result);
    // Once the host has exited, its window must be gone as well.
    EXPECT_FALSE(IsWindow(dialog));

    // This is read without waiting, because the host writes its final report before it exits and
    // Wait has already returned.
    const Report closed = ReadReport(reportPath);
    // The result line appears only in the report written after the dialog closed.
    EXPECT_EQ(closed.count(L"result"), 1u);
    // The welcome line's font goes with its dialog.
    if (c.dialogId == IDD_OTHER_PRODUCT) {
        // The host writes 1 when GetObjectType no longer knows the font handle it saw while the
        // dialog was open.
        EXPECT_EQ(closed.at(L"welcomeFontDeleted"), L"1");
    }
}

// Keeps only the cases whose locale matches, compared by uiLanguage.
std::vector<DialogCase> CasesIn(const Locale& locale) {
    std::vector<DialogCase> cases;
    for (const DialogCase& c : kCases)
        if (c.locale.uiLanguage == locale.uiLanguage) cases.push_back(c);
    return cases;
}
// Case names become test names, so each must be unique and hold only letters.
std::string CaseName(const testing::TestParamInfo<DialogCase>& info) { return info.param.name; }

// One suite per language; each needs its own LC_ALL.
INSTANTIATE_TEST_SUITE_P(English, DialogTest, testing::ValuesIn(CasesIn(kEnglish)), CaseName);
// These suites are filled by CasesIn in the same way as the English one, each from its own
// locale's cases.
INSTANTIATE_TEST_SUITE_P(German, DialogTest, testing::ValuesIn(CasesIn(kGerman)), CaseName);
INSTANTIATE_TEST_SUITE_P(Russian, DialogTest, testing::ValuesIn(CasesIn(kRussian)), CaseName);

// A module without the templates: no dialog, and the result is not OK.
TEST(DialogFailure, MissingTemplateCountsAsClosedWithoutButton) {
    // The test executable itself has none of the dialog templates.
    HINSTANCE self = GetModuleHandleW(nullptr);
    // Each dialog id must yield 0, the same result as a close from the title bar.
    for (int nId : {IDD_OTHER_PRODUCT, IDD_MULTIPLE_PRODUCTS, IDD_NEWER_VERSION, IDD_PACKAGE_ERROR})
        EXPECT_EQ(ShowDialog(nId, self), 0) << nId;
}

} // namespace
