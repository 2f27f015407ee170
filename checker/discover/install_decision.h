#pragma once
// Classifying the installed editions against the package and choosing how to
// install it.
#include <functional>
#include <string>

#include "discover/product_info.h"
#include "discover/update_status.h"

// 1, 2 or 4 for one installed edition. Codes and updater names compare without
// regard to case.
int CompareWithPackage(const ProductRecord& record, const CProductInfoIni& package);

// 1 and the entry's FORCESTEMODE in *pnForceSteMode when a compatible entry of
// setup.ini names the record; sets the record's pCompatible then.
int FindCompatible(const CProductInfoReg& current, ProductRecord& record, int* pnForceSteMode);

// The run's status; sets each record's status and compatible entry and may force
// server mode. The predicate tells whether an edition's product key holds a
// server-mode value (HasServerModeValue unless a test says otherwise).
int ComputeUpdateStat(CProductInfoReg& current, const CProductInfoIni& package,
                      const std::function<int(const ProductRecord&)>& hasServerModeValue);
int ComputeUpdateStat(CProductInfoReg& current, const CProductInfoIni& package);

// Version gate against the first installed edition: a minor upgrade needs the
// package at least as new, a major one strictly newer.
int IsVersionAllowed(const std::wstring& packageVersion, const std::wstring& installedVersion,
                     bool bMinor);
// The same with this program's product version as the package version.
int IsPackageVersionAllowed(const CProductInfoReg& current, bool bMinor);
std::wstring GetPackageVersion();
