#pragma once
// Taking a product away without its own uninstaller, and setting up the service of
// a product just installed. One object per removal or set-up, on the caller's stack.
// The object gathers the product's facts; the steps it runs on them live in their
// own files and know nothing of it: installer_records (Windows Installer records),
// program_files (folder and shortcuts), updater_unregister (the maker's updater).
#include <windows.h>

#include <string>
#include <vector>

#include "discover/editions.h"
#include "forced/installer_records.h"
#include "forced/updater_unregister.h"
#include "wow64.h"

// What ExecuteProcess(name, args) reports: the program ran, it could not start,
// or it did not end within the limit and was ended.
enum ExecuteResult {
    EXECUTE_OK = 0,
    EXECUTE_NOT_STARTED = 6,
    EXECUTE_TIMED_OUT = ERROR_TIMEOUT,
};

// The steps of ForceUninstall, in its order, by the names its log gives them
// ("ForceUninstall - <name>..."); the plan names them the same way.
enum class ForceStep { ProductInfo, Service, Updater, Records, Folder, Shortcuts };
inline constexpr ForceStep kForceSteps[] = {ForceStep::ProductInfo, ForceStep::Service, ForceStep::Updater,
                                            ForceStep::Records,     ForceStep::Folder,  ForceStep::Shortcuts};
const wchar_t* ForceStepName(ForceStep step);

// How long the product's service executable and certificate tool may run.
inline constexpr DWORD kProductProgramLimitMs = 5 * 60 * 1000;

class CForceUninstaller {
public:
    CForceUninstaller() = default;
    CForceUninstaller(const CForceUninstaller&) = delete;
    CForceUninstaller& operator=(const CForceUninstaller&) = delete;

    // 1 when every removal step succeeded.
    int ForceUninstall(const std::wstring& strProductCode, int nKind);
    // What ForceUninstall would do for that product, read without changing anything:
    // each step in its order with the programs it runs, up to the step it would stop
    // at for what it reads first (its facts, then the service executable). False
    // when it would stop; *pStopsAt is that step.
    struct ForeseenStep {
        ForceStep step;
        std::vector<std::wstring> commands;
    };
    bool ForeseeSteps(const std::wstring& strProductCode, int nKind, std::vector<ForeseenStep>& steps,
                      ForceStep* pStopsAt);
    // Service set-up after an install; 1 when the last service command succeeded.
    int ExecuteProcess(const std::wstring& strProductCode);

    // Fills the object from the product's uninstall entry, its Windows Installer
    // product record and (with bWithUpdater) its updater names; 1 when all were found.
    int SetProductInfo(const std::wstring& strProductCode, int nKind, int bWithUpdater);
    // Runs <product folder>\<exe> [args] hidden and waits up to m_dwProgramLimitMs:
    // EXECUTE_OK once it has ended, EXECUTE_NOT_STARTED when it could not be
    // started, EXECUTE_TIMED_OUT when it was still running and has been ended.
    ExecuteResult ExecuteProcess(const std::wstring& strExe, const wchar_t* pszArgs);
    // Stops and unregisters the service ("-x", then "-u"); 1 when both started.
    int TerminateProcess();
    // The two command lines TerminateProcess runs, and the service executable they
    // start; empty before SetProductInfo has stored a kind.
    std::vector<std::wstring> ServiceStopCommands() const;
    std::wstring ServiceExecutable() const;

    // Windows Installer records: the packed code, then every record filed under it.
    int FindProductSID();
    int RemoveRegistry(int nKind);

    // Program folder and shortcuts.
    int RemoveProgramFiles();
    int RemoveShortcut();
    // The shortcut path of the product in that shell folder; 0 when the folder
    // is not available.
    int GetShortcutPath(int nCsidl, std::wstring& strPath);

    // The maker's updater: the product's names, then its unregistration.
    int FindProductNKW(int nKind);
    void UninstallNKW();

    int m_bProductInfoSet = 0;
    int m_nProductType = PRODUCT_KIND_NONE;
    std::wstring m_strProductCode;
    std::wstring m_strInstallLocation;
    std::wstring m_strDisplayName;
    std::wstring m_strProductSID;
    std::wstring m_strNkwName;
    std::wstring m_strNkwProduct;

    // How long each of the product's programs may run (tests shorten it).
    DWORD m_dwProgramLimitMs = kProductProgramLimitMs;
    // The updater library's calls: the program that makes them (empty: this
    // program's own file) and how long they may take.
    UpdaterCallsRunner m_updaterCalls;

    // How the record clean-up deletes a key (tests make one fail).
    KeyTreeDeleter m_deleteKeyTree = DeleteKeyTree;

    // Whether Windows is 64-bit (a 64-bit process, or a 32-bit one under WOW64);
    // decides the view of the Windows Installer records. Probed at construction.
    BOOL m_bWindows64 = zivo::WindowsIs64Bit() ? TRUE : FALSE;

private:
    // The stored kind's row; null before SetProductInfo has stored a kind.
    const ProductKindRow* KindRow() const { return GetProductKindRow(m_nProductType); }
};
