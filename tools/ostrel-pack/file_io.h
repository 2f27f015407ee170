#pragma once
// Files with 64-bit offsets and Unicode paths on both Windows and Linux.
#include <cstdio>
#include <filesystem>
#include <string>

#include "byte_source.h"
#include "file_facts.h"

namespace ostrel_pack {

// Owns a C stream.
class CFile {
public:
    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // mode "rb" or "wb"; false (with errno set) when the file cannot be opened.
    bool Open(const std::filesystem::path& path, const char* mode);
    // A file that did not exist, for writing; false with errno set (EEXIST when the
    // name is taken).
    bool CreateNew(const std::filesystem::path& path);
    bool IsOpen() const { return m_file != nullptr; }
    bool Seek(uint64_t offset);
    bool Read(void* buffer, size_t n);   // exactly n bytes
    bool Write(const void* buffer, size_t n);
    // The open file's size, read from the file itself (not its name looked up again).
    bool Size(uint64_t* size) const;
    // Which file is open, read from the file itself; false when the system would not say.
    bool Identity(FileIdentity* identity) const;
    // What was written, on disk.
    bool FlushToDisk();
    // Flushes and closes; false when buffered data could not be written.
    bool Close();
private:
    std::FILE* m_file = nullptr;
};

// A file opened for reading, as a byte source.
class CFileSource : public IByteSource {
public:
    // False with a message when the file cannot be opened or is not a regular file;
    // knownRegular: the caller has just found it to be one, so it is not asked again.
    bool Open(const std::filesystem::path& path, std::string& error, bool knownRegular = false);
    uint64_t Length() const override { return m_length; }
    bool ReadAt(uint64_t offset, void* buffer, size_t n) override;
    bool Identity(FileIdentity* identity) const { return m_file.Identity(identity); }
private:
    CFile m_file;
    uint64_t m_length = 0;
};

// "path: reason" from errno, for messages.
std::string DescribeFileError(const std::filesystem::path& path, const char* what);
// Path for messages (UTF-8).
std::string PathText(const std::filesystem::path& path);

} // namespace ostrel_pack
