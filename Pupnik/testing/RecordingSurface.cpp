/*
 * Records what the pet controller asks of the surface in public fields and counters, so tests can
 * check how often the frame, the image, the mirroring and the tooltip changed, and which clips
 * were loaded or released.
 */
#include "Pupnik/testing/RecordingSurface.hpp"

namespace Pupnik {

void RecordingSurface::setFrame(QRect const& frame, bool redisplay)
{
    m_frame = frame;
    ++frameChanges;
    if (redisplay)
        ++redisplays;
}

void RecordingSurface::showImage(QImage const& image)
{
    shown = image;
    ++imagesShown;
}

void RecordingSurface::setMirrored(bool value)
{
    mirrored = value;
    ++mirrorChanges;
}

// Only the first frame's cache key is kept, so one entry stands for one clip; an empty clip leaves
// no entry.
void RecordingSurface::loadFrames(std::vector<QImage> const& frames)
{
    if (!frames.empty())
        loaded.push_back(frames.front().cacheKey());
}

void RecordingSurface::releaseFrames(std::vector<QImage> const& frames)
{
    if (!frames.empty())
        released.push_back(frames.front().cacheKey());
}

void RecordingSurface::setToolTip(std::optional<std::string> const& text)
{
    tip = text;
    ++tipChanges;
}

// Sized from the last frame set, so a snapshot after setFrame gets an image of that size.
std::optional<QImage> RecordingSurface::grabWindow()
{
    QImage image(m_frame.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}
