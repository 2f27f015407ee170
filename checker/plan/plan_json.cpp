#include "plan/plan_json.h"

#include "deploy_values.h"
#include "server_key.h"

#include <nlohmann/json.hpp>

#include "discover/editions.h"
#include "flows/setup_runner.h"
#include "forced/force_uninstaller.h"
#include "text.h"

namespace {

// Kept in the order written, so the file reads from the package to the outcome.
using json = nlohmann::ordered_json;

std::string Utf8(const std::wstring& text) { return zivo::BytesFromWide(CP_UTF8, text); }

const char* SetupModeName(int nMode) {
    switch (nMode) {
    case SETUP_MODE_UPGRADE: return "upgrade";
    case SETUP_MODE_MINOR: return "minor";
    case SETUP_MODE_NEW:
    default: return "new";
    }
}

const char* ForceKindName(int nKind) {
    switch (nKind) {
    case PRODUCT_KIND_LEGACY: return "legacy";
    case PRODUCT_KIND_BUSINESS: return "business";
    case PRODUCT_KIND_BUSINESS_MAIN: return "businessMain";
    default: return "none";
    }
}

// What each step of a forced removal does, by the name its log gives it.
const char* ForcedStepWhat(const std::wstring& strStep) {
    static const struct {
        ForceStep step;
        const char* pszWhat;
    } kWhat[] = {
        {ForceStep::ProductInfo, "read the product's uninstall entry, installer record and updater names"},
        {ForceStep::Service, "stop and unregister its service"},
        {ForceStep::Updater, "unregister it from the maker's updater"},
        {ForceStep::Records, "remove its Windows Installer records"},
        {ForceStep::Folder, "remove its program folder"},
        {ForceStep::Shortcuts, "remove its shortcuts"},
    };
    for (const auto& row : kWhat)
        if (strStep == ForceStepName(row.step)) return row.pszWhat;
    return "";
}

json ForcedStepsJson(const SPlanRemoval& removal) {
    json steps = json::array();
    for (const SPlanForcedStep& step : removal.forcedSteps) {
        json out{{"step", Utf8(step.strStep)}, {"what", ForcedStepWhat(step.strStep)}};
        if (!step.commands.empty()) {
            json commands = json::array();
            for (const auto& command : step.commands) commands.push_back(Utf8(command));
            out["commands"] = commands;
        }
        steps.push_back(out);
    }
    return steps;
}

json RemovalJson(const SPlanProduct& product) {
    if (product.bKeptInPlace) return json{{"route", "upgradedInPlace"}};
    const SPlanRemoval& removal = product.removal;
    if (!removal.bPlanned) return nullptr;
    if (!removal.bEntryFound) return json{{"route", "noUninstallEntry"}};
    json out{{"route", Utf8(removal.strRoute)}, {"silent", removal.bSilent != FALSE}};
    if (removal.strRoute == L"forced") {
        out["productKind"] = ForceKindName(removal.nForceKind);
        out["steps"] = ForcedStepsJson(removal);
        if (!removal.strForcedStopsAt.empty()) out["stopsAt"] = Utf8(removal.strForcedStopsAt);
    } else {
        out["command"] = Utf8(removal.strCommand);
    }
    return out;
}

json ProductJson(const SPlanProduct& product) {
    return json{{"key", Utf8(product.strKey)},
                {"productCode", Utf8(product.strProductCode)},
                {"upgradeCode", Utf8(product.strUpgradeCode)},
                {"version", Utf8(product.strVersion)},
                {"uninstallEntryCode", Utf8(product.strProductId)},
                {"updateStatus", product.nUpdateStatus},
                {"uninstall", RemovalJson(product)}};
}

json DialogJson(const SPlanDialog& dialog) {
    json out{{"id", dialog.nId},
             {"shown", dialog.bShown},
             {"timeLimitSeconds", nullptr},
             {"unattendedAnswer", dialog.nUnattendedAnswer},
             {"planGoesOnWith", dialog.nPlanAnswer}};
    if (dialog.bShown && dialog.dwTimeLimitMs != INFINITE) out["timeLimitSeconds"] = dialog.dwTimeLimitMs / 1000;
    return out;
}

} // namespace

std::string PlanJsonText(const SRunPlan& plan) {
    json products = json::array();
    for (const SPlanProduct& product : plan.products) products.push_back(ProductJson(product));
    json dialogs = json::array();
    for (const SPlanDialog& dialog : plan.dialogs) dialogs.push_back(DialogJson(dialog));
    json carried = json::array();
    for (const SPlanCarry& carry : plan.carried) {
        if (!carry.bKeyExists) continue;  // a key that is not there is not carried
        carried.push_back(json{{"product", Utf8(carry.strProductKey)},
                               {"hive", Utf8(carry.strHive)},
                               {"key", Utf8(carry.strFrom)},
                               {"keptAt", Utf8(carry.strTo)}});
    }
    json updater = json::array();
    for (const SPlanUpdaterSettings& settings : plan.updaterSettings)
        updater.push_back(json{{"platform", Utf8(settings.strPlatform)},
                               {"EnableUpgradeEx", settings.dwEnableUpgradeEx},
                               {"NeverRemindMe", settings.dwNeverRemindMe}});
    json install = nullptr;
    if (plan.bInstall)
        install = json{{"mode", SetupModeName(plan.nSetupMode)},
                       {"command", Utf8(plan.strInstallCommand)},
                       {"serviceSetUpAfter", plan.bServiceSetUpAfter}};

    json deployment = nullptr;
    if (plan.bDeploymentCode) {
        // The code stays the package name's: its length only.
        json values = json::object();
        const std::wstring strCode(plan.cchDeploymentCode, L'*');
        for (const zivo::DeployValue& value : zivo::DeployValues(strCode, plan.strDeploymentRegion)) {
            if (value.bText)
                values[Utf8(value.strName)] = Utf8(zivo::PlannedValue(value));
            else
                values[Utf8(value.strName)] = value.dwValue;
        }
        deployment = json{{"storedBy", "package"},
                          {"key", "HKLM\\" + Utf8(kServerKeyPath)},
                          {"values", values}};
    }

    const json out{{"package",
                    {{"productCode", Utf8(plan.strPackageProductCode)},
                     {"upgradeCode", Utf8(plan.strPackageUpgradeCode)},
                     {"version", Utf8(plan.strPackageVersion)}}},
                   {"silent", plan.bSilent},
                   {"updateStatus", plan.nUpdateStatus},
                   {"flow", Utf8(plan.strFlow)},
                   {"products", products},
                   {"dialogs", dialogs},
                   {"settingsCarried", carried},
                   {"updaterSettingsPutBack", updater},
                   {"install", install},
                   {"deploymentValueHandedOver", plan.bDeploymentValueHandedOver},
                   {"deploymentCode", deployment},
                   {"exitCode", plan.dwExitCode},
                   {"outcome", Utf8(plan.strOutcome)}};
    return out.dump(2) + "\n";
}
