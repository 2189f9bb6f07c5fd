#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace Pupnik {

// The tray icon, 20 × 18 points, at 1× and 2×: a black silhouette inside a white outline, both
// recoloured for the panel, and the attention badge in its own colour. Qt cannot see the panel,
// so the icon does not rely on its guess: whatever the panel's colour, either the silhouette or
// its outline stands out from it.
struct MenuBarIcon {
    static QColor badgeColour() { return QColor(0xe8, 0x32, 0x2b); }
    // How far the outline reaches beyond the silhouette.
    static constexpr double outlinePoints = 1;

    QImage normal;
    QImage doubled;

    QIcon icon() const;
    // The colour of the outline around a silhouette of this colour: light around a dark one, dark
    // around a light one.
    static QColor outlineColour(QColor const& silhouette);
    // The black silhouette on transparency with a white outline of the radius in pixels behind it.
    static QImage outlined(QImage const& silhouette, double radius);
    // The silhouette's black painted in the colour, its white outline in outlineColour() of it, and
    // the greys of their seam in between; the badge keeps its own colour.
    static QImage tinted(QImage const& image, QColor const& colour);
};

}
