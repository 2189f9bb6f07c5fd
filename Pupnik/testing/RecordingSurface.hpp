#pragma once

#include "Pupnik/PetWindow/PetSurface.hpp"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pupnik {

// A pet window that shows nothing anywhere and records what the controller asks of it, for the
// tests and the benchmarks.
class RecordingSurface final : public PetSurface {
public:
    QRect frame() const override { return m_frame; }
    void setFrame(QRect const& frame, bool redisplay) override;
    void showImage(QImage const& image) override;
    void setMirrored(bool value) override;
    void setPixelated(bool value) override { pixelated = value; }
    void loadFrames(std::vector<QImage> const& frames) override;
    void releaseFrames(std::vector<QImage> const& frames) override;
    void setKeptAbove(bool value) override { keptAbove = value; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    std::optional<std::string> toolTip() const override { return tip; }
    void setToolTip(std::optional<std::string> const& text) override;
    uint64_t windowId() const override { return id; }
    // Transparent pixels of the frame's size.
    std::optional<QImage> grabWindow() override;
    PetView* view() override { return nullptr; }

    QRect m_frame;
    QImage shown;
    // The first frame's cache key of each clip loaded and let go.
    std::vector<qint64> loaded;
    std::vector<qint64> released;
    int frameChanges = 0;
    int redisplays = 0;
    int imagesShown = 0;
    bool mirrored = false;
    int mirrorChanges = 0;
    bool pixelated = false;
    bool keptAbove = true;
    bool visible = false;
    std::optional<std::string> tip;
    int tipChanges = 0;
    // None yet, as before a real window is made: snapshots then say so and write nothing.
    uint64_t id = 0;
};

}
