/*
 * Reads setup.ini into two descriptions. CProductInfoIni::Load fills the four identity values of
 * [VETRAGO] and, when any is empty, logs whether the file could not be read or which keys it
 * lacks. CProductInfoReg::Load first reads the package lists: compatible editions from
 * COMPATIBLE_n sections, and product key names from the REGKEYPATH_n values of [VETRAGOREG]. It
 * then turns each listed key into a ProductRecord, and because that second step walks
 * m_vecRegPaths, the order matters. A main path whose key gives no code falls back to the legacy
 * install search, and each appended record gets the installer log path fixed at construction.
 */
#include "discover/product_info.h"

#include "discover/product_discovery.h"
#include "allocation.h"
#include "base/check_log.h"
#include "module_info.h"
#include "text.h"

#include <algorithm>
#include <cwchar>

namespace {

// Profile strings are read into this many characters, so longer values are cut
// to one less.
constexpr DWORD kIniValueChars = 256;

std::wstring ReadIniString(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
    wchar_t buffer[kIniValueChars] = {};
    ::GetPrivateProfileStringW(section, key, L"", buffer, kIniValueChars, path.c_str());
    return buffer;
}

// 0 when the key or file is absent, so a missing count selects no numbered entries.
int ReadIniInt(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
    return static_cast<int>(::GetPrivateProfileIntW(section, key, 0, path.c_str()));
}

// The zero-separated list a profile function fills in: section names, or the key
// names of a section (section given). Grows the buffer while the list is cut short.
std::vector<std::wstring> ReadIniNames(const std::wstring& path, const wchar_t* section) {
    constexpr DWORD kMaxChars = 1 << 22;
    for (DWORD chars = 4096; chars <= kMaxChars; chars *= 4) {
        std::vector<wchar_t> buffer(chars, L'\0');
        const DWORD got = section ? ::GetPrivateProfileStringW(section, nullptr, L"", buffer.data(), chars, path.c_str())
                                  : ::GetPrivateProfileSectionNamesW(buffer.data(), chars, path.c_str());
        // A cut-short list makes these functions return the size less two: with 4,096 characters a
        // cut list returns 4,094, and 4,094 + 2 >= 4,096 asks for a larger buffer.
        if (got + 2 >= chars) continue;  // cut short: try a larger buffer
        std::vector<std::wstring> names;
        // Each name ends in one zero and the list in a second, so the walk stops at the first
        // empty name.
        for (const wchar_t* p = buffer.data(); *p != L'\0'; p += wcslen(p) + 1) names.emplace_back(p);
        return names;
    }
    return {};
}

std::wstring Numbered(const wchar_t* format, int n) {
    wchar_t buffer[64] = {};
    _snwprintf(buffer, 63, format, n);
    return buffer;
}

} // namespace

std::wstring MsiLogBesideCheckLog() {
    const std::wstring strLog = GetCheckLogPath();
    // The suffix follows the whole name, extension included: check.log gives check.log.txt.
    return strLog.empty() ? std::wstring() : strLog + L".txt";
}

std::wstring GetSetupIniPath() {
    std::wstring folder = GetModulePath();
    CutLastPathPart(folder);
    return folder + L"\\setup.ini";
}

int CProductInfoIni::Load() {
    m_strProductCode = ReadIniString(m_strIniPath, L"VETRAGO", L"PRODUCTID");
    m_strUpgradeCode = ReadIniString(m_strIniPath, L"VETRAGO", L"UPGRADEID");
    m_strUpdaterPlatform = ReadIniString(m_strIniPath, L"VETRAGO", L"NKWNAME");
    m_strUpdaterProduct = ReadIniString(m_strIniPath, L"VETRAGO", L"NKWPRODUCT");
    const std::wstring strMissing =
        MissingIdentityKeys(m_strProductCode, m_strUpgradeCode, m_strUpdaterPlatform, m_strUpdaterProduct);
    // Success rests on the values only: a file that exists but leaves a key empty fails like a
    // missing file, and only the attribute check below tells them apart.
    if (strMissing.empty()) return 1;
    WriteCheckLog(L"Read ini failed");
    // Which file, and why: missing or unreadable, or which keys it lacks.
    const DWORD dwAttributes = ::GetFileAttributesW(m_strIniPath.c_str());
    // A folder at the path counts as unreadable, as does any path whose attributes cannot be read.
    m_bIniUnreadable = dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (m_bIniUnreadable)
        WriteCheckLog(L"setup.ini is missing or cannot be read:%s", m_strIniPath.c_str());
    else
        WriteCheckLog(L"setup.ini lacks %s in [VETRAGO]:%s", strMissing.c_str(), m_strIniPath.c_str());
    return 0;
}

std::wstring MissingIdentityKeys(const std::wstring& strProductId, const std::wstring& strUpgradeId,
                                 const std::wstring& strPlatform, const std::wstring& strUpdaterProduct) {
    std::wstring strMissing;
    // The separator goes in only before the second and later names: empty PRODUCTID and NKWNAME
    // give "PRODUCTID, NKWNAME".
    const auto note = [&strMissing](const std::wstring& strValue, const wchar_t* pszKey) {
        if (!strValue.empty()) return;
        if (!strMissing.empty()) strMissing += L", ";
        strMissing += pszKey;
    };
    note(strProductId, L"PRODUCTID");
    note(strUpgradeId, L"UPGRADEID");
    note(strPlatform, L"NKWNAME");
    note(strUpdaterProduct, L"NKWPRODUCT");
    return strMissing;
}

CProductInfoReg::CProductInfoReg() : CProductInfoReg(GetSetupIniPath()) {}

CProductInfoReg::CProductInfoReg(std::wstring strIniPath)
    : m_strMsiLogPath(MsiLogBesideCheckLog()), m_strIniPath(std::move(strIniPath)) {}

int CProductInfoReg::Load() {
    // The return is the second step's alone; m_vecCurrentInstallProduct is not cleared, so a
    // second Load appends to the records of the first.
    ReadPackageLists();
    return ReadInstalledProducts();
}

std::vector<int> NumberedNamesBelow(const std::vector<std::wstring>& names, const std::wstring& prefix,
                                    int count) {
    std::vector<int> numbers;
    for (const std::wstring& name : names) {
        if (name.size() <= prefix.size() || !zivo::SameTextNoCase(name.substr(0, prefix.size()), prefix)) continue;
        const std::wstring digits = name.substr(prefix.size());
        // At most nine digits keep stoi within int (999,999,999 fits), a leading zero keeps
        // "COMPATIBLE_01" from standing for 1, and digits only keep out the signs and spaces stoi
        // would take.
        if (digits.size() > 9 || (digits.size() > 1 && digits[0] == L'0') ||
            digits.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        const int n = std::stoi(digits);
        // Only numbers below the file's count are kept: with count 3, names _0, _2 and _5 give 0
        // and 2; a count of 0 or less gives none.
        if (n < count) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

bool ParseRegPathValue(const std::wstring& value, RegPathEntry& entry) {
    std::wstring pieces[2];
    size_t found = 0;
    size_t pos = 0;
    // Takes up to two non-empty comma-separated pieces, skipping empty ones: "Key,1" gives Key and
    // 1, ",Key,,1" the same, and "Key,1,x" stops after two.
    while (found < 2 && pos <= value.size()) {
        size_t comma = value.find(L',', pos);
        if (comma == std::wstring::npos) comma = value.size();
        if (comma > pos) pieces[found++] = value.substr(pos, comma - pos);
        pos = comma + 1;
    }
    if (found == 0) return false;
    entry.strRegName = pieces[0];
    entry.bMain = pieces[1] == L"1" ? 1 : 0;
    return true;
}

void CProductInfoReg::ReadPackageLists() {
    // Clearing ends the earlier entries, so any record's pCompatible pointing at one of them must
    // not be used after a second call.
    m_vecCompatibles.clear();
    const int compatibleCount = ReadIniInt(m_strIniPath, L"VETRAGO", L"COMPATIBLE_NUM");
    // A numbered section the file lacks would only give an empty entry that matches
    // nothing: only the sections that exist are read.
    for (int n : NumberedNamesBelow(ReadIniNames(m_strIniPath, nullptr), L"COMPATIBLE_", compatibleCount)) {
        const std::wstring section = Numbered(L"COMPATIBLE_%d", n);
        auto entry = zivo::NewOrNull<CompatibleProduct>();
        if (!entry) continue;
        entry->strProductId = ReadIniString(m_strIniPath, section.c_str(), L"PRODUCTID");
        entry->strUpgradeId = ReadIniString(m_strIniPath, section.c_str(), L"UPGRADEID");
        entry->strUpdaterPlatform = ReadIniString(m_strIniPath, section.c_str(), L"NKWNAME");
        entry->strRegBackTo = ReadIniString(m_strIniPath, section.c_str(), L"REGBACKTO");
        entry->nForceSteMode = ReadIniInt(m_strIniPath, section.c_str(), L"FORCESTEMODE");
        m_vecCompatibles.push_back(std::move(entry));
    }

    m_vecRegPaths.clear();
    const int pathCount = ReadIniInt(m_strIniPath, L"VETRAGOREG", L"REGKEYPATH_NUM");
    for (int n : NumberedNamesBelow(ReadIniNames(m_strIniPath, L"VETRAGOREG"), L"REGKEYPATH_", pathCount)) {
        const std::wstring key = Numbered(L"REGKEYPATH_%d", n);
        RegPathEntry entry;
        if (ParseRegPathValue(ReadIniString(m_strIniPath, L"VETRAGOREG", key.c_str()), entry))
            m_vecRegPaths.push_back(std::move(entry));
    }

    m_strDCodeHash = ReadIniString(m_strIniPath, L"REGISTRY", L"DCodeHash");
}

int CProductInfoReg::ReadInstalledProducts() {
    for (const RegPathEntry& entry : m_vecRegPaths) {
        auto record = zivo::NewOrNull<ProductRecord>();
        if (!record) {
            WriteCheckLog(L"Allocate memory error for %s", entry.strRegName.c_str());
            continue;
        }
        if (ReadProductKey(*record, entry) &&
            (!record->strProductCode.empty() || !record->strUpgradeCode.empty())) {
            record->strMsiLogPath = m_strMsiLogPath;
            m_vecCurrentInstallProduct.push_back(std::move(record));
            continue;
        }
        record.reset();
        WriteCheckLog(L"Init RegPath:%s has error, because have no Productcode or Upgrade code",
                      entry.strRegName.c_str());
        // Only a main path without codes starts the legacy search, once for each such entry, so
        // two main paths can append two legacy records.
        if (entry.bMain == 1) DetectLegacyInstall();
    }
    // Counts records from DetectLegacyInstall and from any earlier Load as well.
    return m_vecCurrentInstallProduct.empty() ? 0 : 1;
}

int CProductInfoReg::DetectLegacyInstall() {
    auto record = zivo::NewOrNull<ProductRecord>();
    if (!record) {
        WriteCheckLog(L"Check uninstallPath error");
        return 0;
    }
    if (!ReadOldRelease(*record)) return 0;
    FindUninstallEntry(*record);
    ApplyLegacyEdition(*record);
    if (record->nCloudEnable == 0) record->bConsumerUpgrade = 1;
    record->strMsiLogPath = m_strMsiLogPath;
    m_vecCurrentInstallProduct.push_back(std::move(record));
    return 1;
}
