#pragma once
// The launcher's utility layer: its log "unpack.log" and the few system queries the
// run needs; apart from them, a folder deletion by path that no run uses (see
// utility_dir_tree.cpp: the working folder is emptied through its handle).
#include <windows.h>
#include <string>

#include "handles.h"
#include "own_file.h"

class CReparseProbe;

class CUtility {
public:
    // Log line: "[pid]date time  message (Last=error)", UTF-16LE with CR LF, no BOM,
    // appended to the log file and mirrored to the debugger output. The caller's
    // last error is logged and left as it was, so consecutive lines carry the code
    // of the call that failed.
    static void WriteLog(const wchar_t* pszFormat, ...);
    // The log file is opened once, as the launcher's own file (never through a link
    // or a second name), and kept open for reading by others until CloseLog.
    static void AppendLogLine(const std::wstring& strLine);
    static void CloseLog();
    // The folder of the log: the temporary folder, or the Windows folder's Temp when
    // the temporary folder is a link (common/log_folder.h); ending in a backslash,
    // empty without one (lines then reach the debugger output only).
    static std::wstring GetLogFolder();
    // "unpack.log" in that folder; empty without one.
    static std::wstring GetLogPath();
    // A file of the launcher's own beside the log (the script's output): strName in
    // the log's folder, else a fresh name beside it; *pstrUsedPath is the full path
    // had (empty: none).
    static zivo::CHandle OpenBesideLog(const std::wstring& strName, const zivo::OwnFileAccess& access,
                                       std::wstring* pstrUsedPath);
    // The user's temporary folder, ending in a backslash ("<Windows>\Temp\" when
    // the system reports none); empty when not even the Windows folder is known.
    static std::wstring GetTempFolder();
    static void OSInfo();
    // Logs what went wrong with a file operation: the system's description of
    // dwError and the file concerned. Nothing is logged for ERROR_SUCCESS.
    static void FileException(DWORD dwError, const std::wstring& strFile);
    // "file: the system's description of dwError"; empty when the system has none.
    static std::wstring DescribeError(DWORD dwError, const std::wstring& strFile);

    // A string of the launcher's string table.
    static std::wstring LoadText(UINT uId);

    static std::wstring GetModulePath();
    static BOOL IsPathExist(const std::wstring& strPath);
    static BOOL IsWow64();
    static BOOL IsPreVista();

    // Deletion by path with a link guard (utility_dir_tree.cpp). No run uses it: the
    // working folder is emptied through the handle held since its creation
    // (held_tree.h), never by a path looked up again.
    static void DeleteDirTree(const std::wstring& strPath);
    static BOOL SafeDeleteFile(const std::wstring& strPath);
    static BOOL SafeRemoveDir(const std::wstring& strPath);
    static BOOL IsMountPoint(const std::wstring& strPath);
    static void RemovePathLevels(std::wstring& strPath, int nCount);

    // Where reparse points are looked at; null restores the file system's own.
    // Tests put a stand-in here because Wine cannot create junctions.
    static void SetReparseProbe(const CReparseProbe* pProbe);
};
