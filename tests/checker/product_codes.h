#pragma once
// Codes of the package of this release, its compatible editions and made-up ones.

namespace checker_test {

inline constexpr wchar_t kPackageCode[] = L"{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}";
inline constexpr wchar_t kPackageUpgrade[] = L"{6A3E1B70-4C2D-4E8F-9A41-D5C7E2B9F013}";
inline constexpr wchar_t kConsumerCode[] = L"{C81D4F26-7B3A-4D05-8E6C-1F9A2B7D3E48}";
inline constexpr wchar_t kOld140Code[] = L"{1F7C3A59-E6B2-4D8A-9C30-7B4E1D2F5A96}";
inline constexpr wchar_t kOld120Code[] = L"{8D2B6E41-A5C9-4F73-8B1D-3E6A9C0F2B57}";
inline constexpr wchar_t kBusinessCode[] = L"{E4B92C17-3D8F-4A61-B07E-5C2D9F1A6B83}";
inline constexpr wchar_t kBusinessUpgrade[] = L"{F0A6D2B9-4E1C-4B73-9D85-3C7E1F8A2B46}";
// Known to nobody.
inline constexpr wchar_t kOtherCode[] = L"{11111111-2222-3333-4444-555555555555}";
inline constexpr wchar_t kOtherUpgrade[] = L"{66666666-7777-8888-9999-AAAAAAAAAAAA}";

} // namespace checker_test
