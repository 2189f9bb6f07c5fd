#pragma once

#include "Pupnik/PetWindow/PetSurface.hpp"

#include <optional>
#include <string>

namespace Pupnik::Tests {

// A pet window that shows nothing anywhere and remembers its frame, its tooltip and how many images
// it was given.
class RecordingSurface final : public PetSurface {
public:
    QRect frame() const override { return m_frame; }
    void setFrame(QRect const& frame, bool) override { m_frame = frame; }
    void showImage(QImage const&) override { ++imagesShown; }
    void setMirrored(bool) override { }
    void setPixelated(bool) override { }
    void setKeptAbove(bool) override { }
    void orderFront() override { }
    void orderOut() override { }
    std::optional<std::string> toolTip() const override { return tip; }
    void setToolTip(std::optional<std::string> const& text) override { tip = text; }
    uint64_t windowId() const override { return 0; }
    std::optional<QImage> grabWindow() override { return std::nullopt; }
    PetView* view() override { return nullptr; }

    QRect m_frame;
    int imagesShown = 0;
    std::optional<std::string> tip;
};

}
