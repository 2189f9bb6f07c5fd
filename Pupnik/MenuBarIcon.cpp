/*
 * Builds the tray icon's images. outlined() spreads a silhouette's alpha over a disc into a white
 * halo and paints the silhouette over it. tinted() then recolours the greys of such an image:
 * black becomes the given colour, white becomes the contrasting outline colour, and strongly
 * coloured pixels such as the badge keep their colour. Because tinted() picks pixels by how grey
 * they are, it expects outlined() output. icon() puts the 1× and 2× images into one QIcon.
 */
#include "Pupnik/MenuBarIcon.hpp"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace Pupnik {

QIcon MenuBarIcon::icon() const
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(normal));
    // Both sizes sit in the one QIcon, which hands out whichever best fits the size asked for.
    icon.addPixmap(QPixmap::fromImage(doubled));
    return icon;
}

// The split is at half lightness: pure black (0.0) gets a white outline, and pure white (1.0) gets
// a black one.
QColor MenuBarIcon::outlineColour(QColor const& silhouette) { return silhouette.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black); }

QImage MenuBarIcon::outlined(QImage const& silhouette, double radius)
{
    QImage const shape = silhouette.convertToFormat(QImage::Format_ARGB32);
    int const width = shape.width();
    int const height = shape.height();
    // The window only needs whole pixels. With radius 1, reach is 1 and each pixel looks at its 3
    // × 3 neighbourhood.
    int const reach = int(std::ceil(radius));
    QImage result(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The silhouette's alpha spread over a disc: whole up to the radius, fading over one pixel beyond.
            double alpha = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                int const sy = y + dy;
                if (sy < 0 || sy >= height)
                    continue;
                auto const* source = reinterpret_cast<QRgb const*>(shape.constScanLine(sy));
                for (int dx = -reach; dx <= reach; ++dx) {
                    int const sx = x + dx;
                    if (sx < 0 || sx >= width)
                        continue;
                    // With radius 1, a direct neighbour at distance 1 gets coverage 1. A diagonal
                    // one at about 1.414 gets about 0.586, which rounds the halo's corners.
                    double const coverage = std::clamp(radius + 1 - std::hypot(dx, dy), 0.0, 1.0);
                    alpha = std::max(alpha, coverage * qAlpha(source[sx]));
                }
            }
            // Colour channels are not premultiplied here, so full white with any alpha is a valid
            // pixel.
            line[x] = qRgba(255, 255, 255, int(std::lround(alpha)));
        }
    }
    // The halo is converted before QPainter draws, and drawImage's default source-over puts the
    // silhouette on top of it.
    result = result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.drawImage(0, 0, shape);
    painter.end();
    return result;
}

QImage MenuBarIcon::tinted(QImage const& image, QColor const& colour)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    QColor const outline = outlineColour(colour);
    // Interpolates a channel from the dark end (lightness 0) to the light end (lightness 1).
    auto mix = [](int dark, int light, double lightness) { return int(std::lround(dark + (light - dark) * lightness)); };
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            QRgb const pixel = line[x];
            if (qAlpha(pixel) == 0)
                continue;
            int const high = std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
            int const low = std::min({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
            // Only greys run from the silhouette to the outline; the badge's colour is far from grey.
            if (high - low > 24)
                continue;
            // The mean of the brightest and dimmest channel over 255: black gives 0, white gives
            // 510 / 510 = 1, and a mid grey of 128 gives about 0.5.
            double const lightness = (high + low) / 510.0;
            // Alpha is kept, so the halo's soft edge stays soft. The image was unpremultiplied
            // above, so the channels are full values.
            line[x] = qRgba(mix(colour.red(), outline.red(), lightness), mix(colour.green(), outline.green(), lightness),
                mix(colour.blue(), outline.blue(), lightness), qAlpha(pixel));
        }
    }
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}
