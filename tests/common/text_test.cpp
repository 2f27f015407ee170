// The shared text helpers: code-page conversions, whole-text comparison without
// case, replacement.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text.h"

namespace {

using namespace std::string_view_literals;

struct Conversion {
    UINT uCodePage;
    std::string_view bytes;
    std::wstring_view text;
};

// Both directions: the bytes read as the text, the text written as the bytes.
const Conversion kConversions[] = {
    {CP_UTF8, ""sv, L""sv},
    {CP_UTF8, "setup.msi"sv, L"setup.msi"sv},
    {CP_UTF8, "\xC3\xA4\xE2\x82\xAC"sv, L"\u00E4\u20AC"sv},
    {CP_UTF8, "\xF0\x9F\x94\x91"sv, L"\U0001F511"sv},  // beyond the BMP: a surrogate pair
    {CP_UTF8, "a\0b"sv, L"a\0b"sv},                    // the length counts, not a terminator
    {1252, "\x80\xE4"sv, L"\u20AC\u00E4"sv},
    {1251, "\xC0\xFF"sv, L"\u0410\u044F"sv},
    {932, "\x83\x41"sv, L"\u30A2"sv},                  // a double-byte character
};

TEST(TextConversion, BytesAndTextInTheCodePage) {
    for (const Conversion& c : kConversions) {
        EXPECT_EQ(zivo::WideFromBytes(c.uCodePage, c.bytes), c.text) << "code page " << c.uCodePage;
        EXPECT_EQ(zivo::BytesFromWide(c.uCodePage, c.text), c.bytes) << "code page " << c.uCodePage;
    }
}

TEST(TextConversion, PrintableAsciiIsTheSameInTheThreadCodePage) {
    // Archive entry names are printable ASCII so that every code page reads them alike.
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c) ascii += c;
    const std::wstring text(ascii.begin(), ascii.end());
    EXPECT_EQ(zivo::WideFromBytes(CP_THREAD_ACP, ascii), text);
    EXPECT_EQ(zivo::BytesFromWide(CP_THREAD_ACP, text), ascii);
}

TEST(TextConversion, WhatTheCodePageCannotExpressIsReplacedNotDropped) {
    EXPECT_EQ(zivo::WideFromBytes(CP_UTF8, "a\xFF"sv), L"a\uFFFD");
    EXPECT_EQ(zivo::BytesFromWide(1252, L"a\u0416"sv), "a?");
}

TEST(TextConversion, AnUnknownCodePageGivesNothing) {
    constexpr UINT kNoCodePage = 54321;
    EXPECT_EQ(zivo::WideFromBytes(kNoCodePage, "abc"sv), L"");
    EXPECT_EQ(zivo::BytesFromWide(kNoCodePage, L"abc"sv), "");
}

struct Comparison {
    std::wstring a;
    std::wstring b;
    bool bSame;
};

TEST(SameTextNoCase, WholeTextsOrdinalWithoutCase) {
    const Comparison cases[] = {
        {L"{A1B2C3D4-0001-4000-8000-000000000001}", L"{a1b2c3d4-0001-4000-8000-000000000001}", true},
        {L"Software\\Vantelo Inc.", L"SOFTWARE\\vantelo inc.", true},
        {L"", L"", true},
        {L"PELINORAX00", L"PELINORAX0", false},    // a prefix is not the text
        {L"PELINORAX0", L"PELINORAX00", false},
        {std::wstring(L"ab\0c", 4), L"ab", false},  // whole texts, also past a zero
        {std::wstring(L"ab\0c", 4), std::wstring(L"AB\0C", 4), true},
        {L"\u00E4\u0416", L"\u00C4\u0436", true},  // case beyond ASCII
        {L"stra\u00DFe", L"STRASSE", false},       // no linguistic equivalence
        {L"e\u0301", L"\u00E9", false},            // nor composition
    };
    for (const Comparison& c : cases)
        EXPECT_EQ(zivo::SameTextNoCase(c.a, c.b), c.bSame) << testing::PrintToString(c.a) << " / "
                                                           << testing::PrintToString(c.b);
}

struct Replacement {
    std::wstring text;
    std::wstring from;
    std::wstring to;
    std::wstring expected;
};

TEST(ReplaceAllText, EveryOccurrenceCaseSensitiveLeftToRightWithoutOverlap) {
    const Replacement cases[] = {
        {L"[{A}-Dlg]\r\nDlg0={A}-Box\r\n", L"{A}", L"{B}", L"[{B}-Dlg]\r\nDlg0={B}-Box\r\n"},
        {L"{a} {A}", L"{A}", L"{B}", L"{a} {B}"},
        {L"aaaa", L"aa", L"b", L"bb"},
        {L"aaa", L"aa", L"aab", L"aaba"},  // what was put in is not searched again
        {L"text", L"", L"x", L"text"},
        {L"", L"{A}", L"{B}", L""},
        {L"C:\\Users\\Zivo\\Desktop\\Zivo.lnk", L"Zivo", L"Vantelo Slate",
         L"C:\\Users\\Vantelo Slate\\Desktop\\Vantelo Slate.lnk"},
        {L"abc", L"abc", L"", L""},
    };
    for (const Replacement& c : cases)
        EXPECT_EQ(zivo::ReplaceAllText(c.text, c.from, c.to), c.expected) << testing::PrintToString(c.text);
}

} // namespace
