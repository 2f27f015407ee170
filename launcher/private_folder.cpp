/*
 * Builds a security descriptor from kPrivateFolderSddl and hands it to CreateDirectoryW, so the
 * folder gets that access the moment it is created instead of inheriting its parent's.
 */
#include "private_folder.h"

#include <sddl.h>

#include <memory>

namespace ostrel {

const wchar_t kPrivateFolderSddl[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

namespace {
struct LocalFreeDeleter {
    void operator()(void* p) const { ::LocalFree(p); }
};
} // namespace

BOOL CreatePrivateFolder(const std::wstring& strPath) {
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFolderSddl, SDDL_REVISION_1,
                                                                &pDescriptor, nullptr))
        return FALSE;
    // Owns the descriptor the conversion allocated; LocalFree releases it on every return, after
    // CreateDirectoryW has used it.
    const std::unique_ptr<void, LocalFreeDeleter> owner(pDescriptor);
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = pDescriptor;
    attributes.bInheritHandle = FALSE;
    return ::CreateDirectoryW(strPath.c_str(), &attributes);
}

} // namespace ostrel
