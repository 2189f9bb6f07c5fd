#pragma once

#include "Pupnik/DebugReportSource.hpp"

#include <vector>

namespace Pupnik::Tests {

// The running application as the debug reports read it, set up by the test: the menu model, the
// waiting sessions and the pending requests as given, and whichever parts the test has built.
class FakeDebugReportSource final : public DebugReportSource {
public:
    PupnikCore::MenuModel makeMenuModel() override { return model; }
    std::vector<PawletKit::SessionTarget> waitingTargets() const override { return targets; }
    std::vector<PawletKit::ApprovalRequest> pendingApprovals() const override { return approvals; }
    PetController* pet() override { return builtPet; }
    EngineDriver* driver() override { return builtDriver; }
    CloudKitPublisher* publisher() override { return builtPublisher; }
    MenuBarController* menuBar() override { return builtMenuBar; }
    bool hooksUpgradeNeeded() const override { return hooksUpgrade; }
    bool systemOutputSilent() const override { return outputSilent; }

    PupnikCore::MenuModel model;
    std::vector<PawletKit::SessionTarget> targets;
    std::vector<PawletKit::ApprovalRequest> approvals;
    // Absent until the test builds them, as before launch.
    PetController* builtPet { nullptr };
    EngineDriver* builtDriver { nullptr };
    CloudKitPublisher* builtPublisher { nullptr };
    MenuBarController* builtMenuBar { nullptr };
    bool hooksUpgrade { false };
    bool outputSilent { false };
};

}
