/*
 * CFile owns a C stream: it closes the stream when destroyed or reopened, reads and writes exact
 * byte counts, and asks the open file itself for its size and identity. CFileSource opens a file
 * for reading, takes its size once and serves bounded reads by seeking. On Windows, paths go to
 * the wide-character calls. Messages give paths as UTF-8, with the reason taken from errno.
 */
#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#endif

#include "new_file.h"

namespace fs = std::filesystem;

namespace ostrel_pack {

CFile::~CFile() { Close(); }

bool CFile::Open(const fs::path& path, const char* mode) {
    Close();
#ifdef _WIN32
    // The mode is ASCII, so widening each char is enough.
    std::wstring wideMode(mode, mode + std::strlen(mode));
    m_file = _wfopen(path.c_str(), wideMode.c_str());
#else
    m_file = std::fopen(path.c_str(), mode);
#endif
    return m_file != nullptr;
}

bool CFile::CreateNew(const fs::path& path) {
    Close();
    m_file = CreateNewFile(path);
    return m_file != nullptr;
}

bool CFile::FlushToDisk() { return m_file && ostrel_pack::FlushToDisk(m_file); }

bool CFile::Seek(uint64_t offset) {
    // Offsets above INT64_MAX would turn negative as a signed file offset, so they are refused.
    if (!m_file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
#ifdef _WIN32
    return _fseeki64(m_file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool CFile::Read(void* buffer, size_t n) {
    // A short read, at end of file or on error, counts as failure.
    return m_file && std::fread(buffer, 1, n, m_file) == n;
}

bool CFile::Write(const void* buffer, size_t n) {
    return m_file && std::fwrite(buffer, 1, n, m_file) == n;
}

bool CFile::Size(uint64_t* size) const {
    if (!m_file) return false;
#ifdef _WIN32
    struct _stati64 st;
    if (_fstati64(_fileno(m_file), &st) != 0 || st.st_size < 0) return false;
#else
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0 || st.st_size < 0) return false;
#endif
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool CFile::Identity(FileIdentity* identity) const {
    if (!m_file) return false;
#ifdef _WIN32
    // The same numbers InspectFile gives for a name.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(m_file)));
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    *identity = FileIdentity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
#else
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0) return false;
    *identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
#endif
    return true;
}

bool CFile::Close() {
    if (!m_file) return true;
    // fclose flushes, so a failed write of buffered data shows up only here. The pointer is
    // cleared either way, because the stream is gone after fclose.
    bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
}

bool CFileSource::Open(const fs::path& path, std::string& error, bool knownRegular) {
    std::error_code ec;
    // Errors in ec are not reported: a name that cannot be looked up falls through to "no such
    // file".
    if (!knownRegular && !fs::is_regular_file(path, ec)) {
        error = PathText(path) + (fs::is_directory(path, ec) ? ": a folder, not a file"
                                  : fs::exists(path, ec)      ? ": not a regular file"
                                                              : ": no such file");
        return false;
    }
    if (!m_file.Open(path, "rb")) {
        error = DescribeFileError(path, "cannot open");
        return false;
    }
    if (!m_file.Size(&m_length)) {
        error = DescribeFileError(path, "cannot get its size");
        return false;
    }
    return true;
}

bool CFileSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
    // Checked against the length taken at Open, so a file that grew since then is not read past
    // it. The subtraction cannot wrap, because offset <= m_length.
    if (offset > m_length || n > m_length - offset) return false;
    return m_file.Seek(offset) && m_file.Read(buffer, n);
}

std::string PathText(const fs::path& path) {
    // Copying the char8_t units gives the same UTF-8 bytes in a std::string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string DescribeFileError(const fs::path& path, const char* what) {
    // errno is saved first, because building the message may change it.
    int code = errno;
    return PathText(path) + ": " + what + ": " + std::strerror(code);
}

} // namespace ostrel_pack
