// The string tables as built into Vetrago.exe, read language by language without
// showing anything: every table complete, names kept, texts really translated.
#include "checker_resource.h"
#include "handles.h"
#include "test_env.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace {

// The caption must equal this in every language, and three of the texts must contain it unchanged.
const wchar_t kProductName[] = L"Vantelo Zivozaro";
// Every language's table must hold each of these ids as a non-empty string.
const UINT kStringIds[] = {IDS_OTHER_QUESTION, IDS_WELCOME,  IDS_CAPTION,           IDS_OK,
                           IDS_CONTINUE,       IDS_CANCEL,   IDS_MULTIPLE_QUESTION, IDS_NEWER_NOTICE};
// Texts every translation must change (the OK button aside, see below).
const UINT kTranslatedIds[] = {IDS_OTHER_QUESTION, IDS_WELCOME, IDS_CONTINUE, IDS_CANCEL,
                               IDS_MULTIPLE_QUESTION};

// One language table of the built executable. The two flags choose whether OK and the
// newer-version notice must differ from English or match it.
struct Language {
    const char* name;
    LANGID id;
    bool okIsEnglishWord;    // "OK" is what that language's own buttons say
    bool noticeTranslated;   // the newer-version notice has its own text
};

// Kept apart from the list so that every language can be compared against it; it is also one of
// kLanguages.
const Language kEnglish{.name = "English", .id = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), .okIsEnglishWord = true,
                        .noticeTranslated = false};
const Language kLanguages[] = {
    {.name = "Portuguese", .id = 0x0016, .okIsEnglishWord = true, .noticeTranslated = true},
    {.name = "ChineseTraditional", .id = 1028, .okIsEnglishWord = false, .noticeTranslated = false},
    {.name = "German", .id = 1031, .okIsEnglishWord = true, .noticeTranslated = false},
    kEnglish,
    {.name = "French", .id = 1036, .okIsEnglishWord = true, .noticeTranslated = false},
    {.name = "Italian", .id = 1040, .okIsEnglishWord = true, .noticeTranslated = false},
    {.name = "Japanese", .id = 1041, .okIsEnglishWord = true, .noticeTranslated = false},
    {.name = "Korean", .id = 1042, .okIsEnglishWord = false, .noticeTranslated = false},
    {.name = "Russian", .id = 1049, .okIsEnglishWord = false, .noticeTranslated = true},
    {.name = "ChineseSimplified", .id = 2052, .okIsEnglishWord = false, .noticeTranslated = false},
    {.name = "Spanish", .id = 3082, .okIsEnglishWord = false, .noticeTranslated = false},
};

// Loads the built executable as a data file, so that its resources can be read without running any
// of its code.
class CVetragoModule {
public:
    // A failed load leaves Get() false, and each test asserts on that before it reads anything.
    CVetragoModule()
        : m_module(LoadLibraryExW(zivo_test::ProgramPath(L"checker/Vetrago.exe").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE)) {}
    HMODULE Get() const { return m_module.Get(); }

    // The string of exactly that language's table; nothing when the table or the
    // string is missing. A table block holds 16 counted strings.
    std::optional<std::wstring> String(UINT id, LANGID lang) const {
        // FindResourceExW takes the exact language with no fallback, so a table that is missing
        // for one language shows up here rather than being covered by another.
        HRSRC hInfo = FindResourceExW(Get(), RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), lang);
        if (!hInfo) return std::nullopt;
        const auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(Get(), hInfo)));
        const WCHAR* end = p + SizeofResource(Get(), hInfo) / sizeof(WCHAR);
        // Each entry is a length word followed by that many characters. For id 35, the block is
        // 35/16+1 = 3 and the index is 35%16 = 3, so three entries are skipped.
        for (UINT i = 0; i < id % 16 && p < end; ++i) p += 1 + *p;
        // A zero length counts as missing. The last check rejects a length that would run past the
        // end of the resource.
        if (!p || p >= end || *p == 0 || p + 1 + *p > end) return std::nullopt;
        return std::wstring(p + 1, *p);
    }

private:
    zivo::CLibrary m_module;
};

// Called once per language of the block. Returning TRUE keeps the enumeration going, and the set
// drops duplicates.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR param) {
    reinterpret_cast<std::set<LANGID>*>(param)->insert(lang);
    return TRUE;
}

std::string Utf8(const std::wstring& text) { return zivo::BytesFromWide(CP_UTF8, text); }

// The languages found must equal kLanguages exactly, so both an extra table and a missing one
// fail.
TEST(DialogStrings, EveryBlockHasExactlyTheElevenLanguages) {
    CVetragoModule module;
    ASSERT_TRUE(module.Get()) << "cannot load the built checker/Vetrago.exe";
    std::set<LANGID> expected;
    for (const Language& language : kLanguages) expected.insert(language.id);
    // These are the blocks that hold the first and the last string of interest. If both ids fall
    // in the same block, that block is checked twice.
    for (UINT block : {IDS_OTHER_QUESTION / 16 + 1, IDS_NEWER_NOTICE / 16 + 1}) {
        std::set<LANGID> found;
        EnumResourceLanguagesW(module.Get(), RT_STRING, MAKEINTRESOURCEW(block), CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&found));
        EXPECT_EQ(found, expected) << "string block " << block;
    }
    // The icon the dialogs and Explorer show.
    EXPECT_TRUE(FindResourceW(module.Get(), MAKEINTRESOURCEW(IDI_VETRAGO), RT_GROUP_ICON));
}

// gtest uses this to print the parameter by its name instead of its bytes.
void PrintTo(const Language& language, std::ostream* os) { *os << language.name; }

class DialogStringsByLanguage : public testing::TestWithParam<Language> {};

// Runs once per language. Every string is compared with its English counterpart.
TEST_P(DialogStringsByLanguage, TableIsCompleteAndTranslated) {
    const Language& language = GetParam();
    CVetragoModule module;
    ASSERT_TRUE(module.Get()) << "cannot load the built checker/Vetrago.exe";

    for (UINT id : kStringIds) {
        const auto text = module.String(id, language.id);
        ASSERT_TRUE(text && !text->empty()) << "string " << id << " missing";
        // A backslash left in the text means an escape such as \n that was never turned into its
        // character.
        EXPECT_EQ(text->find(L"\\"), std::wstring::npos) << "unprocessed escape in " << id;
        const auto english = module.String(id, kEnglish.id);
        ASSERT_TRUE(english);

        // Only non-English tables are held to translation. The translated list, OK in languages
        // with their own word, and a notice flagged as translated must all differ from English.
        const bool mustDiffer =
            language.id != kEnglish.id &&
            (std::find(std::begin(kTranslatedIds), std::end(kTranslatedIds), id) != std::end(kTranslatedIds) ||
             (id == IDS_OK && !language.okIsEnglishWord) ||
             (id == IDS_NEWER_NOTICE && language.noticeTranslated));
        if (mustDiffer) {
            EXPECT_NE(*text, *english) << "string " << id << " is not translated";
        } else if (id == IDS_NEWER_NOTICE || id == IDS_CAPTION || id == IDS_OK) {
            EXPECT_EQ(*text, *english) << "string " << id << ": " << Utf8(*text);
        }
    }

    // The caption is the bare product name, never translated.
    EXPECT_EQ(*module.String(IDS_CAPTION, language.id), kProductName);
    // Each of these texts must name the product unchanged.
    for (UINT id : {IDS_OTHER_QUESTION, IDS_WELCOME, IDS_NEWER_NOTICE})
        EXPECT_NE(module.String(id, language.id)->find(kProductName), std::wstring::npos)
            << "product name changed in " << id << ": " << Utf8(*module.String(id, language.id));
    // Here only the company part of the name is required, since the full product name is not part
    // of this text.
    EXPECT_NE(module.String(IDS_MULTIPLE_QUESTION, language.id)->find(L"Vantelo"), std::wstring::npos);
    // The question keeps its two lines in every language.
    EXPECT_NE(module.String(IDS_OTHER_QUESTION, language.id)->find(L'\n'), std::wstring::npos);
}

// The test names come from Language::name, which holds only letters, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Languages, DialogStringsByLanguage, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) { return info.param.name; });

} // namespace
