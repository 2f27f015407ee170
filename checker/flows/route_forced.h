#pragma once
// The forced removal route: which kind of forced removal an edition gets.
#include <functional>
#include <string>

#include "discover/editions.h"
#include "discover/product_record.h"

// Kind of forced removal: PRODUCT_KIND_LEGACY for a streamer edition; for a
// compatible record PRODUCT_KIND_BUSINESS, or PRODUCT_KIND_BUSINESS_MAIN for the
// business edition whose code the streamer key also carries as PRODUCTID.
// readServerKeyProductId is asked only for the business edition's code and answers
// empty when the streamer key cannot be opened.
ProductKind ChooseForceKind(int nUpdateStat, const std::wstring& strProductId,
                            const std::function<std::wstring()>& readServerKeyProductId);
// The kind for the edition, read from the machine and logged as the removal logs it.
ProductKind ForceKindFor(const ProductRecord& product);
