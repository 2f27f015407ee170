#pragma once
// The package identity read from setup.ini and the description of what is
// installed: package lists from setup.ini, installed editions from the registry.
#include <memory>
#include <string>
#include <vector>

#include "discover/product_record.h"

// setup.ini in the folder of the running executable.
std::wstring GetSetupIniPath();

// The installer's verbose log unless /L names another: beside the check log, its
// path with ".txt" appended; empty without a check log.
std::wstring MsiLogBesideCheckLog();

class CBaseProductInfo {
public:
    virtual int Load() = 0;

protected:
    CBaseProductInfo() = default;
    ~CBaseProductInfo() = default;  // objects are deleted through their own class
};

class CProductInfoIni : public CBaseProductInfo {
public:
    CProductInfoIni() : m_strIniPath(GetSetupIniPath()) {}
    explicit CProductInfoIni(std::wstring strIniPath) : m_strIniPath(std::move(strIniPath)) {}
    virtual ~CProductInfoIni() = default;

    // 1 when all four identity values are present; otherwise the log names the file
    // and what it lacks.
    int Load() override;
    // After a failed Load: the file itself could not be read (missing, a folder).
    bool IniUnreadable() const { return m_bIniUnreadable; }

    std::wstring m_strProductCode;
    std::wstring m_strUpgradeCode;
    std::wstring m_strUpdaterPlatform;
    std::wstring m_strUpdaterProduct;

private:
    std::wstring m_strIniPath;
    bool m_bIniUnreadable = false;
};

// The identity keys of [VETRAGO] whose values are empty, ", "-separated in the
// file's order (PRODUCTID, UPGRADEID, NKWNAME, NKWPRODUCT); empty when none is.
std::wstring MissingIdentityKeys(const std::wstring& strProductId, const std::wstring& strUpgradeId,
                                 const std::wstring& strPlatform, const std::wstring& strUpdaterProduct);

class CProductInfoReg : public CBaseProductInfo {
public:
    CProductInfoReg();
    explicit CProductInfoReg(std::wstring strIniPath);
    virtual ~CProductInfoReg() = default;

    // Package lists, then the installed editions; 1 when at least one was found.
    int Load() override;
    virtual void ReadPackageLists();
    virtual int ReadInstalledProducts();

    // An old InstallShield install under the main path; 1 when one was appended.
    int DetectLegacyInstall();

    std::vector<RegPathEntry> m_vecRegPaths;
    std::vector<std::unique_ptr<ProductRecord>> m_vecCurrentInstallProduct;
    std::vector<std::unique_ptr<CompatibleProduct>> m_vecCompatibles;
    int m_bForceServerMode = 0;
    std::wstring m_strMsiLogPath;
    std::wstring m_strDCodeHash;

private:
    std::wstring m_strIniPath;
};

// The numbers n below count, in ascending order, for which names holds prefix
// followed by n in decimal (no leading zero; the prefix in any letter case, as the
// profile functions compare names). setup.ini's counts are read through the names
// the file really has, so a huge count costs nothing.
std::vector<int> NumberedNamesBelow(const std::vector<std::wstring>& names, const std::wstring& prefix,
                                    int count);

// One REGKEYPATH_n value: "name,1" is the main path, any other second piece or
// none is not. False for a value with no name in it.
bool ParseRegPathValue(const std::wstring& value, RegPathEntry& entry);
