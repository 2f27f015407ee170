/*
 * Picks the forced removal kind from an edition's update status, reading the streamer key's
 * PRODUCTID only when the business code has to be confirmed.
 */
#include "flows/route_forced.h"

#include "base/check_log.h"
#include "discover/install_decision.h"
#include "registry.h"

namespace {

std::wstring ServerKeyProductId() {
    CRegistry reg = CRegistry::OnRoot(HKEY_LOCAL_MACHINE);
    // An unopened key yields empty text.
    if (!reg.OpenServerKey(FALSE)) return {};
    return reg.GetStringValue(L"PRODUCTID");
}

} // namespace

ProductKind ChooseForceKind(int nUpdateStat, const std::wstring& strProductId,
                            const std::function<std::wstring()>& readServerKeyProductId) {
    // The compatible flag alone decides here; the && below calls the reader only when the code
    // already equals the business code.
    if ((nUpdateStat & UPDATE_COMPATIBLE) == 0) return PRODUCT_KIND_LEGACY;
    // Exact comparisons: the codes are compared as stored, not as GUIDs.
    if (strProductId == kBusinessProductCode && readServerKeyProductId() == strProductId)
        return PRODUCT_KIND_BUSINESS_MAIN;
    return PRODUCT_KIND_BUSINESS;
}

ProductKind ForceKindFor(const ProductRecord& product) {
    WriteCheckLog((product.m_nUpdateStat & UPDATE_COMPATIBLE) ? L"Force uninstall S4B"
                                                               : L"Force uninstall ST2");
    return ChooseForceKind(product.m_nUpdateStat, product.strProductId, ServerKeyProductId);
}
