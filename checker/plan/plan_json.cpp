/*
 * Turns a run plan into the plan file's JSON text, section by section in a fixed order, with every
 * wide string converted to UTF-8. Small helpers map numeric modes, kinds and forced-step names to
 * readable words and build one object per product, dialog or outcome. CStepJson is visited over
 * each step variant and refers to editions by their index in products[]. The deployment values are
 * rebuilt from the code's length alone, so the code itself never reaches the file.
 */
#include "plan/plan_json.h"

#include "deploy_values.h"
#include "server_key.h"

#include <nlohmann/json.hpp>

#include <variant>

#include "discover/editions.h"
#include "flows/setup_runner.h"
#include "forced/force_uninstaller.h"
#include "text.h"

namespace {

// Kept in the order written, so the file reads from the package to the outcome.
using json = nlohmann::ordered_json;

std::string Utf8(const std::wstring& text) { return zivo::BytesFromWide(CP_UTF8, text); }

// Any mode other than upgrade or minor, unknown values included, is written as "new".
const char* SetupModeName(int nMode) {
    switch (nMode) {
    case SETUP_MODE_UPGRADE: return "upgrade";
    case SETUP_MODE_MINOR: return "minor";
    case SETUP_MODE_NEW:
    default: return "new";
    }
}

// A kind that matches none of the three cases is written as "none".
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
    // Rows are matched by comparing the stored name with ForceStepName of each row, so the
    // descriptions follow whatever names ForceStepName gives. A name that matches no row gets an
    // empty description.
    for (const auto& row : kWhat)
        if (strStep == ForceStepName(row.step)) return row.pszWhat;
    return "";
}

json ForcedStepsJson(const SPlanRemoval& removal) {
    json steps = json::array();
    for (const SPlanForcedStep& step : removal.forcedSteps) {
        json out{{"step", Utf8(step.strStep)}, {"what", ForcedStepWhat(step.strStep)}};
        // The commands key appears only on steps that have commands; other steps carry just step
        // and what.
        if (!step.commands.empty()) {
            json commands = json::array();
            for (const auto& command : step.commands) commands.push_back(Utf8(command));
            out["commands"] = commands;
        }
        steps.push_back(out);
    }
    return steps;
}

// There are four shapes. An edition kept in place reports upgradedInPlace whatever its removal
// holds. An unplanned removal gives null. A removal without an uninstall entry gives
// noUninstallEntry. Anything else gives its route, with a command or, for the forced route, its
// kind, steps and stopping step.
json RemovalJson(const SPlanProduct& product) {
    if (product.bKeptInPlace) return json{{"route", "upgradedInPlace"}};
    const SPlanRemoval& removal = product.removal;
    if (!removal.bPlanned) return nullptr;
    if (!removal.bEntryFound) return json{{"route", "noUninstallEntry"}};
    json out{{"route", Utf8(removal.strRoute)}, {"silent", removal.bSilent != FALSE}};
    // The forced branch is chosen by comparing the route name string, so it depends on the route
    // being named exactly "forced".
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
    // The time limit stays null unless the dialog was shown with a finite limit. Milliseconds are
    // cut to whole seconds, so 30500 ms becomes 30.
    if (dialog.bShown && dialog.dwTimeLimitMs != INFINITE) out["timeLimitSeconds"] = dialog.dwTimeLimitMs / 1000;
    return out;
}

json OutcomeJson(const RunOutcome& outcome) {
    // A null description is written as an empty outcome string.
    return json{{"exitCode", outcome.dwCode}, {"outcome", Utf8(outcome.pszWhat ? outcome.pszWhat : L"")}};
}

// Each step as the plan file shows it, one overload per kind of step: the kind
// first, then what a reader needs to follow it. An edition is named by its place in
// the file's products[] and its key; what its removal or the install would run is
// in products[] and install.
class CStepJson {
public:
    // Holds the foresight by reference, so it must not outlive it; PlanJsonText keeps both in one
    // scope.
    explicit CStepJson(const SPlanForesight& foresight) : m_foresight(foresight) {}

    json operator()(const SLogStep& step) const { return json{{"step", "log"}, {"line", Utf8(step.strText)}}; }
    json operator()(const SAskStep& step) const {
        json out{{"step", "ask"}, {"dialog", step.dialog.nId}, {"question", step.bQuestion}};
        // notConfirmed is written only for questions, since only a question can end the run
        // unconfirmed.
        if (step.bQuestion) out["notConfirmed"] = OutcomeJson(step.notConfirmed);
        return out;
    }
    json operator()(const SForceServerModeStep&) const { return json{{"step", "forceServerMode"}}; }
    json operator()(const SBackupStep& step) const {
        json out = Edition("backup", step.edition);
        out["compatibleEntry"] = step.bCompatible;
        return out;
    }
    json operator()(const SRemoveStep& step) const {
        json out = Edition("remove", step.edition);
        out["silent"] = step.bSilent != FALSE;
        return out;
    }
    json operator()(const SKeepInPlaceStep& step) const { return Edition("keepInPlace", step.edition); }
    json operator()(const SRestoreStep& step) const {
        json out = Edition("restore", step.edition);
        out["compatibleEntry"] = step.bCompatible;
        return out;
    }
    json operator()(const SCheckRemovalsStep& step) const {
        // line is null when the flow has no failure text, as with the diffProduct flow's null
        // failed message; failed is written either way.
        return json{{"step", "checkRemovals"},
                    {"expected", step.nExpected},
                    {"line", step.strText.empty() ? json(nullptr) : json(Utf8(step.strText))},
                    {"failed", OutcomeJson(step.failed)}};
    }
    json operator()(const SInstallStep& step) const {
        return json{{"step", "install"}, {"mode", SetupModeName(step.nSetupMode)}, {"silent", step.bSilent != FALSE}};
    }
    json operator()(const SPutBackUpdaterSettingsStep& step) const {
        return Edition("putBackUpdaterSettings", step.edition);
    }
    json operator()(const SEndStep& step) const {
        json out{{"step", "end"}};
        // update merges the outcome's exitCode and outcome keys into the object after its step
        // key.
        out.update(OutcomeJson(step.outcome));
        return out;
    }

private:
    // Searches products[] linearly by edition reference. An edition the foresight never recorded
    // gives null for both product and key.
    json Edition(const char* pszStep, SEditionRef edition) const {
        const auto& products = m_foresight.products;
        for (size_t i = 0; i < products.size(); ++i)
            if (products[i].edition == edition)
                return json{{"step", pszStep}, {"product", i}, {"key", Utf8(products[i].strKey)}};
        return json{{"step", pszStep}, {"product", nullptr}, {"key", nullptr}};
    }

    const SPlanForesight& m_foresight;
};

} // namespace

std::string PlanJsonText(const SRunPlan& plan) {
    const SPlanForesight& foresight = plan.foresight;
    json steps = json::array();
    const CStepJson stepJson(foresight);
    // std::visit calls the CStepJson overload that matches each step's alternative, and the steps
    // keep their plan order.
    for (const SPlanStep& step : plan.steps) steps.push_back(std::visit(stepJson, step));
    json products = json::array();
    for (const SPlanProduct& product : foresight.products) products.push_back(ProductJson(product));
    json dialogs = json::array();
    for (const SPlanDialog& dialog : foresight.dialogs) dialogs.push_back(DialogJson(dialog));
    json carried = json::array();
    for (const SPlanCarry& carry : foresight.carried) {
        if (!carry.bKeyExists) continue;  // a key that is not there is not carried
        carried.push_back(json{{"product", Utf8(carry.strProductKey)},
                               {"hive", Utf8(carry.strHive)},
                               {"key", Utf8(carry.strFrom)},
                               {"keptAt", Utf8(carry.strTo)}});
    }
    json updater = json::array();
    for (const SPlanUpdaterSettings& settings : foresight.updaterSettings)
        updater.push_back(json{{"platform", Utf8(settings.strPlatform)},
                               {"EnableUpgradeEx", settings.dwEnableUpgradeEx},
                               {"NeverRemindMe", settings.dwNeverRemindMe}});
    json install = nullptr;
    if (foresight.bInstall)
        install = json{{"mode", SetupModeName(foresight.nSetupMode)},
                       {"command", Utf8(foresight.strInstallCommand)},
                       {"serviceSetUpAfter", foresight.bServiceSetUpAfter}};

    json deployment = nullptr;
    if (foresight.bDeploymentCode) {
        // The code stays the package name's: its length only.
        json values = json::object();
        // A 12-character code, for example, becomes twelve asterisks, so DeployValues only ever
        // sees its length.
        const std::wstring strCode(foresight.cchDeploymentCode, L'*');
        for (const zivo::DeployValue& value : zivo::DeployValues(strCode, foresight.strDeploymentRegion)) {
            // Text values are written through PlannedValue; the others are written as their DWORD.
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
                    {{"productCode", Utf8(foresight.strPackageProductCode)},
                     {"upgradeCode", Utf8(foresight.strPackageUpgradeCode)},
                     {"version", Utf8(foresight.strPackageVersion)}}},
                   {"silent", foresight.bSilent},
                   {"updateStatus", plan.nUpdateStatus},
                   {"flow", Utf8(plan.strFlow)},
                   {"products", products},
                   {"dialogs", dialogs},
                   {"steps", steps},
                   {"settingsCarried", carried},
                   {"updaterSettingsPutBack", updater},
                   {"install", install},
                   {"deploymentValueHandedOver", foresight.bDeploymentValueHandedOver},
                   {"deploymentCode", deployment},
                   {"exitCode", foresight.dwExitCode},
                   {"outcome", Utf8(foresight.strOutcome)}};
    // Indented by two spaces and ended with a newline.
    return out.dump(2) + "\n";
}
