/*
 * Tests of a sprite store that turns a folder of frame images and its manifest into premultiplied
 * ARGB frames per skin and clip. When the folder, its manifest or any frame of a clip is absent or
 * unusable, the store falls back to generated placeholders. It also draws the tray icon from a
 * sprite. Whole clips come through frames(), which caches the three most recently used. frame()
 * reads one file directly unless its clip is cached, in which case it clamps the index.
 * Placeholders are checked by sampling pixels at fractions of the image, the tray icon by probing
 * points on its doubled image, and its legibility by luminance contrast ratios against light and
 * dark panels.
 */
#include "PawletKit/tests/TestSupport.hpp"
#include "Pupnik/MenuBarIcon.hpp"
#include "Pupnik/SpriteStore.hpp"
#include "Pupnik/tests/SpriteFolder.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

using namespace Pupnik;
using Pupnik::Tests::SpriteFolder;
using PupnikCore::Clip;
using PupnikCore::Skin;

namespace {

// Converts fractions measured from the lower left into Qt's top-left pixel coordinates; on a
// 240-pixel-high image, 0.05 from the bottom is row 239 − 12 = 227.
QColor pixelAt(QImage const& image, double xFraction, double yFromBottomFraction)
{
    int x = int(image.width() * xFraction);
    int y = image.height() - 1 - int(image.height() * yFromBottomFraction);
    return image.pixelColor(x, y);
}

// The x of the first dark marker pixel along a row at the given height from the bottom.
int markerX(QImage const& image, double yFromBottomFraction)
{
    // Counts rows from the bottom as pixelAt does. A dark marker pixel is nearly opaque with red
    // and green below 40; blue is not checked. A row with no marker gives -1, which can never
    // exceed the previous value, so the placeholder test fails on it.
    int y = image.height() - 1 - int(image.height() * yFromBottomFraction);
    for (int x = 0; x < image.width(); ++x) {
        QColor c = image.pixelColor(x, y);
        if (c.alpha() > 200 && c.red() < 40 && c.green() < 40)
            return x;
    }
    return -1;
}

}

TEST(SpriteStore, WithoutADirectoryEveryClipIsItsColouredPlaceholder)
{
    testing::internal::CaptureStderr();
    SpriteStore store(std::nullopt);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[Pupnik] no sprite directory — using placeholders\n");
    EXPECT_TRUE(store.usingPlaceholders());

    auto frames = store.frames(Skin::pixel, Clip::run);
    // The placeholder clip has as many frames as the built-in manifest gives the run clip.
    ASSERT_EQ(int64_t(frames.size()), PupnikCore::SpriteManifest::builtIn().timing(Clip::run).frames);
    int previousMarker = -1;
    for (QImage const& frame : frames) {
        EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(frame.size(), QSize(324, 240));
        // Between two stripes of the body: the clip's red-orange at 0.9 alpha.
        QColor body = pixelAt(frame, 0.15 + 12.0 / 324, 0.05);
        // At 324 × 240 the sample lands on pixel (60, 227): 324 × (0.15 + 12/324) = 60.6, and 239
        // − int(240 × 0.05) = 227.
        EXPECT_NEAR(body.alphaF(), 0.9, 0.01);
        EXPECT_NEAR(body.redF(), 0.95, 0.02);
        EXPECT_NEAR(body.greenF(), 0.35, 0.02);
        EXPECT_NEAR(body.blueF(), 0.25, 0.02);
        // Outside the body nothing is drawn.
        EXPECT_EQ(pixelAt(frame, 0.02, 0.5).alpha(), 0);
        // The marker must move right from each frame to the next, so the placeholder frames differ
        // in order rather than repeat one picture.
        int marker = markerX(frame, 0.67);
        EXPECT_GT(marker, previousMarker);
        previousMarker = marker;
    }
}

TEST(SpriteStore, FramesComeFromTheDirectoryInTheDrawingFormat)
{
    // The folder's manifest declares idle with three frames and run with two, but only the geo
    // idle files are written.
    SpriteFolder sprites({ { "idle", 3 }, { "run", 2 } });
    sprites.writeFrames("geo", "idle", 3);
    SpriteStore store(sprites.base);
    auto frames = store.frames(Skin::geo, Clip::idle);
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].format(), QImage::Format_ARGB32_Premultiplied);
        // The frames written for this test differ by index in their red channel, 20 per frame,
        // which proves both the order and that each file was read.
        EXPECT_EQ(frames[i].pixelColor(2, 2).red(), i * 20);
    }
    EXPECT_FALSE(store.usingPlaceholders());
    EXPECT_EQ(store.fps(Clip::idle), 12);
}

TEST(SpriteStore, FramesWithTheSamePixelsShareOneImage)
{
    SpriteFolder sprites({ { "idle", 6 } });
    // One red value per frame, written in this order.
    sprites.writeFrames("soft", "idle", std::vector<int> { 0, 0, 20, 0, 40, 40 });
    SpriteStore store(sprites.base);
    auto frames = store.frames(Skin::soft, Clip::idle);
    ASSERT_EQ(frames.size(), 6u);
    std::vector<int> reds;
    for (QImage const& frame : frames)
        reds.push_back(frame.pixelColor(2, 2).red());
    EXPECT_EQ(reds, (std::vector<int> { 0, 0, 20, 0, 40, 40 }));
    // Alike anywhere in the clip, not only next to each other; different frames stay apart.
    EXPECT_EQ(frames[1].cacheKey(), frames[0].cacheKey());
    EXPECT_EQ(frames[3].cacheKey(), frames[0].cacheKey());
    EXPECT_EQ(frames[5].cacheKey(), frames[4].cacheKey());
    EXPECT_NE(frames[2].cacheKey(), frames[0].cacheKey());
    EXPECT_NE(frames[4].cacheKey(), frames[2].cacheKey());
    EXPECT_NE(frames[4].cacheKey(), frames[0].cacheKey());
}

TEST(SpriteStore, AClipWithAMissingFrameIsAllPlaceholdersAndSaysWhichFile)
{
    SpriteFolder sprites({ { "idle", 3 } });
    sprites.writeFrames("soft", "idle", 3);
    // Removing the last of three frames turns the whole clip into placeholders, not just that
    // frame.
    std::filesystem::remove(sprites.framePath("soft", "idle", 2));
    SpriteStore store(sprites.base);
    testing::internal::CaptureStderr();
    auto frames = store.frames(Skin::soft, Clip::idle);
    std::string log = testing::internal::GetCapturedStderr();
    // The log names the exact missing file and the skin/clip key it spoiled.
    EXPECT_EQ(log, "[Pupnik] missing frame " + sprites.framePath("soft", "idle", 2).string() + " — placeholder for soft/idle\n");
    ASSERT_EQ(frames.size(), 3u);
    // Placeholders have the box's size (8 × 6 here) and the idle green, not the files' colour.
    EXPECT_EQ(frames[0].size(), QSize(8, 6));
    EXPECT_TRUE(store.usingPlaceholders());
}

// Three idle, walk and happy frames each stand in for a different bad input. One frame is one
// pixel wider than maxFrameSide, one is a named pipe, and one is a file that is not an image. Each
// leaves a one-frame placeholder clip of the box's 8 × 6 size.
TEST(SpriteStore, FramesThatCouldExhaustMemoryOrBlockAreTreatedAsMissing)
{
    SpriteFolder sprites({ { "idle", 1 }, { "walk", 1 }, { "happy", 1 } });
    sprites.writeFrames("soft", "idle", 1, SpriteStore::maxFrameSide + 1, 2);
    std::filesystem::create_directories(sprites.framePath("soft", "walk", 0).parent_path());
    // Opening a FIFO for reading blocks until a writer appears, so the test would hang if the
    // store tried to read it as an image.
    ASSERT_EQ(mkfifo(sprites.framePath("soft", "walk", 0).c_str(), 0600), 0);
    std::filesystem::create_directories(sprites.framePath("soft", "happy", 0).parent_path());
    TestSupport::writeFile(sprites.framePath("soft", "happy", 0), "not a picture");
    SpriteStore store(sprites.base);
    testing::internal::CaptureStderr();
    for (Clip clip : { Clip::idle, Clip::walk, Clip::happy }) {
        auto frames = store.frames(Skin::soft, clip);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].size(), QSize(8, 6));
    }
    // The captured log is dropped; capturing only keeps the fallback messages out of the test
    // output.
    testing::internal::GetCapturedStderr();
}

// A manifest with a 4096 × 1 box, scale 16 and a logical height of 4096 asks for placeholders far
// past the store's limits. Each frame is clamped to a square of maxPlaceholderSide, and the clip's
// total bytes stay within clipByteBudget even for 1000 frames.
TEST(SpriteStore, PlaceholdersOfAHugeManifestAreBounded)
{
    PupnikCore::SpriteManifest manifest = PupnikCore::SpriteManifest::builtIn();
    manifest.box = { 4096, 1 };
    manifest.scale = 16;
    manifest.logicalHeight = 4096;
    auto frames = SpriteStore::placeholderFrames(Clip::run, 1000, manifest);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].size(), QSize(SpriteStore::maxPlaceholderSide, SpriteStore::maxPlaceholderSide));
    int64_t bytes = 0;
    for (auto const& frame : frames)
        bytes += frame.sizeInBytes();
    EXPECT_LE(bytes, SpriteStore::clipByteBudget);
    // Zero frames asked for gives an empty clip.
    EXPECT_TRUE(SpriteStore::placeholderFrames(Clip::run, 0, manifest).empty());
}

TEST(SpriteStore, AnUnreadableManifestFallsBackToPlaceholders)
{
    TestSupport::TemporaryDirectory folder;
    // A manifest holding only a version is not enough to load.
    TestSupport::writeFile(folder.path() / "manifest.json", "{\"version\": 1}");
    testing::internal::CaptureStderr();
    SpriteStore store(folder.path());
    std::string log = testing::internal::GetCapturedStderr();
    // rfind with position 0 matches only at the start, so this checks that the log begins with the
    // prefix; the reason after the colon is not pinned.
    EXPECT_EQ(log.rfind("[Pupnik] sprite manifest missing or invalid at " + folder.path().string() + ": ", 0), 0u) << log;
    EXPECT_NE(log.find(" — using placeholders\n"), std::string::npos);
    EXPECT_FALSE(store.baseURL());
    EXPECT_TRUE(store.usingPlaceholders());
    EXPECT_EQ(store.manifest(), PupnikCore::SpriteManifest::builtIn());
}

// A sick clip the folder cannot supply is made from the hungry frames at 0.55 alpha. This holds
// whether the manifest leaves sick out, which is silent, or declares it without files, which logs
// the fallback.
TEST(SpriteStore, SickIsHungryAtFiftyFivePercentWhenTheDirectoryHasNone)
{
    struct Case {
        char const* name;
        std::map<std::string, int> states;
        bool logsFallback;
    };
    Case const cases[] {
        { "no sick in the manifest", { { "hungry", 2 } }, false },
        { "sick declared, its files missing", { { "hungry", 2 }, { "sick", 2 } }, true },
    };
    for (auto const& c : cases) {
        SpriteFolder sprites(c.states);
        sprites.writeFrames("ink", "hungry", 2);
        SpriteStore store(sprites.base);
        auto hungry = store.frames(Skin::ink, Clip::hungry);
        // Captured around the sick request only, so anything logged while loading hungry does not
        // count.
        testing::internal::CaptureStderr();
        auto sick = store.frames(Skin::ink, Clip::sick);
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(sick.size(), hungry.size()) << c.name;
        for (size_t i = 0; i < sick.size(); ++i) {
            QColor full = hungry[i].pixelColor(3, 3);
            QColor faded = sick[i].pixelColor(3, 3);
            EXPECT_NEAR(faded.alphaF(), 0.55, 0.01) << c.name;
            // Un-premultiplied, the colour is the hungry frame's.
            EXPECT_NEAR(faded.green(), full.green(), 2) << c.name;
        }
        EXPECT_EQ(log.find("falling back to hungry") != std::string::npos, c.logsFallback) << c.name << ": " << log;
        EXPECT_FALSE(store.usingPlaceholders()) << c.name;
        // Sick is cached under its own key beside hungry, so later requests for it do not rebuild
        // it.
        EXPECT_EQ(store.cachedKeys(), (std::vector<std::string> { "ink/hungry", "ink/sick" })) << c.name;
    }
}

// The cache keeps three clips and lists them from least to most recently used.
TEST(SpriteStore, KeepsTheThreeMostRecentlyUsedClips)
{
    SpriteStore store(std::nullopt);
    store.frames(Skin::soft, Clip::run);
    store.frames(Skin::soft, Clip::walk);
    store.frames(Skin::geo, Clip::run);
    store.frames(Skin::soft, Clip::run);
    // Using soft/run again moved it to the end rather than adding it twice, so four requests leave
    // three keys.
    EXPECT_EQ(store.cachedKeys(), (std::vector<std::string> { "soft/walk", "geo/run", "soft/run" }));
    store.frames(Skin::soft, Clip::idle);
    // soft/idle pushes out soft/walk, the least recently used.
    EXPECT_EQ(store.cachedKeys(), (std::vector<std::string> { "geo/run", "soft/run", "soft/idle" }));
    // An evicted clip is made again; its frames are fresh but alike.
    auto again = store.frames(Skin::soft, Clip::walk);
    EXPECT_EQ(again.size(), size_t(PupnikCore::SpriteManifest::builtIn().timing(Clip::walk).frames));
    // Remaking soft/walk evicts another clip, so the cache stays at cachedClips.
    EXPECT_EQ(store.cachedKeys().size(), SpriteStore::cachedClips);
}

TEST(SpriteStore, OneFrameIsClampedWhenCachedAndReadFromItsFileOtherwise)
{
    SpriteFolder sprites({ { "idle", 3 } });
    sprites.writeFrames("geo", "idle", 3);
    SpriteStore store(sprites.base);
    // Not cached: the file of exactly that index, nothing cached.
    auto direct = store.frame(Skin::geo, Clip::idle, 1);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->pixelColor(0, 0).red(), 20);
    // An index past the files gives nothing, and neither direct read fills the cache.
    EXPECT_FALSE(store.frame(Skin::geo, Clip::idle, 99));
    EXPECT_TRUE(store.cachedKeys().empty());

    auto frames = store.frames(Skin::geo, Clip::idle);
    struct Case {
        int64_t index;
        int red;
    };
    // Once the clip is cached, indices are clamped to the ends: -5 reads frame 0 and 99 reads
    // frame 2.
    for (auto c : { Case { -5, 0 }, Case { 0, 0 }, Case { 2, 40 }, Case { 99, 40 } }) {
        auto frame = store.frame(Skin::geo, Clip::idle, c.index);
        ASSERT_TRUE(frame) << c.index;
        EXPECT_EQ(frame->pixelColor(0, 0).red(), c.red) << c.index;
    }
    // A store without a directory answers nothing for a single frame, even though frames() would
    // give placeholders.
    EXPECT_FALSE(SpriteStore(std::nullopt).frame(Skin::geo, Clip::idle, 0));
}

// The icon is 20 × 18 points, drawn at two pixels per point. The probes are given in points from
// the lower left and are checked as black silhouette, white outline, badge colour or clear.
TEST(SpriteStore, TheTrayIconIsAnOutlinedSilhouetteWithAnOptionalBadge)
{
    QImage square(100, 100, QImage::Format_ARGB32_Premultiplied);
    square.fill(QColor(200, 120, 40));
    enum class Ink { clear,
        black,
        outline,
        badge };
    struct Case {
        char const* name;
        std::optional<QImage> sprite;
        bool badge;
        // Points from the icon's lower left and what each shows.
        std::vector<std::tuple<double, double, Ink>> probes;
    };
    Case const cases[] {
        { "no sprite", std::nullopt, false,
            { { 8, 7, Ink::black }, { 14.5, 10.5, Ink::black }, { 1.5, 7, Ink::outline }, { 8, 2.5, Ink::outline }, { 1, 16, Ink::clear },
                { 16.5, 3.5, Ink::clear } } },
        { "no sprite, badge", std::nullopt, true, { { 8, 7, Ink::black }, { 16.5, 3.5, Ink::badge } } },
        // A square sprite fits 17 × 17 points, centred, 1 point above the bottom; the outline reaches
        // a point beyond it, fading over the next pixel.
        { "sprite", square, false, { { 10, 9, Ink::black }, { 12.9, 3.5, Ink::black }, { 1, 9, Ink::outline }, { 10, 0.5, Ink::outline } } },
        // The badge's ring cuts through the silhouette and its outline alike.
        { "sprite, badge", square, true, { { 10, 9, Ink::black }, { 16.5, 3.5, Ink::badge }, { 12.9, 3.5, Ink::clear }, { 16.5, 0.2, Ink::clear } } },
    };
    for (auto const& c : cases) {
        MenuBarIcon icon = SpriteStore::menuBarIcon(c.sprite, c.badge);
        EXPECT_EQ(icon.normal.size(), QSize(20, 18));
        ASSERT_EQ(icon.doubled.size(), QSize(40, 36));
        for (auto [x, y, ink] : c.probes) {
            // Converts a probe to the doubled image's top-left pixels; (8, 7) becomes pixel (16,
            // 22).
            QColor pixel = QColor::fromRgba(icon.doubled.pixel(int(x * 2), int((18 - y) * 2)));
            switch (ink) {
            case Ink::black:
                EXPECT_GT(pixel.alpha(), 200) << c.name << " at " << x << "," << y;
                EXPECT_LT(pixel.red() + pixel.green() + pixel.blue(), 30) << c.name << " at " << x << "," << y;
                break;
            case Ink::outline:
                EXPECT_GT(pixel.alpha(), 200) << c.name << " at " << x << "," << y;
                EXPECT_GT(std::min({ pixel.red(), pixel.green(), pixel.blue() }), 225) << c.name << " at " << x << "," << y;
                break;
            case Ink::badge:
                EXPECT_EQ(pixel, MenuBarIcon::badgeColour()) << c.name << " at " << x << "," << y;
                break;
            case Ink::clear:
                EXPECT_LT(pixel.alpha(), 60) << c.name << " at " << x << "," << y;
                break;
            }
        }
    }
}

namespace {

// Relative luminance contrast, as for text on a background.
double contrast(QColor const& a, QColor const& b)
{
    auto luminance = [](QColor const& c) {
        // Converts an sRGB channel from 0–1 to linear light before the channels are weighted.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    double const la = luminance(a);
    double const lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black against white: (1 + 0.05) / (0 +
    // 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}

// The placeholder icon at scale 2, tinted with the panel's text colour, is smoothly shrunk to 24
// pixels high. The 20 × 18 shape becomes 26.7 pixels wide there, so 27 are used.
TEST(SpriteStore, TheBadgeStandsOutAt24PixelsOnDarkAndLightPanels)
{
    struct Panel {
        char const* name;
        QColor ground;
        QColor text;
    };
    for (auto const& panel : { Panel { "light", QColor(0xf2, 0xf2, 0xf2), Qt::black }, Panel { "dark", QColor(0x1e, 0x1e, 0x1e), Qt::white } }) {
        for (bool const badge : { false, true }) {
            QImage const icon = MenuBarIcon::tinted(SpriteStore::menuBarIconImage(std::nullopt, badge, 2), panel.text);
            // As a tray 24 pixels high shows it.
            QImage shown(27, 24, QImage::Format_ARGB32_Premultiplied);
            shown.fill(panel.ground);
            QPainter painter(&shown);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, 27, 24), icon);
            painter.end();
            // The badge's centre, 16.5 × 3.5 points from the lower left.
            QColor const centre = shown.pixelColor(int(16.5 * 24 / 18), int((18 - 3.5) * 24 / 18));
            // With a badge the point must stand out from both the panel and the tinted dog.
            // Without one it must stay close to the panel, so the badge alone makes it visible.
            if (badge) {
                EXPECT_GT(contrast(centre, panel.ground), 3.0) << panel.name;
                EXPECT_GT(contrast(centre, panel.text), 3.0) << panel.name << ": the badge must not read as part of the dog";
            } else {
                EXPECT_LT(contrast(centre, panel.ground), 1.2) << panel.name;
            }
        }
    }
}

// The tray icon's silhouette must be told from the panel all around its edge, whatever colour
// the panel is and whatever Qt guesses its text colour to be: at each pixel of the silhouette's
// rim, either that pixel or one outside the silhouette within two pixels of it stands out from the
// panel by at least 3:1, the contrast a graphic needs to be made out.
TEST(SpriteStore, TheTrayIconsEdgeStandsOutOnLightAndDarkPanels)
{
    // A round body inside transparent margins, as the pet's frames have them.
    QImage ball(100, 100, QImage::Format_ARGB32_Premultiplied);
    // Transparent margins around the ellipse make the silhouette's edge come from the sprite's
    // shape rather than from the image border.
    ball.fill(Qt::transparent);
    {
        QPainter painter(&ball);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 120, 40));
        painter.drawEllipse(QRectF(20, 25, 60, 50));
    }
    struct Panel {
        char const* name;
        QColor ground;
    };
    // icewm's default theme, its Infadel2 theme, and both extremes.
    Panel const panels[] { { "light grey", QColor(0xd7, 0xd7, 0xd7) }, { "slate", QColor(0x32, 0x3d, 0x4c) }, { "black", Qt::black },
        { "white", Qt::white } };
    // What Qt may take for the panel's text colour: rightly or wrongly, either way round.
    QColor const inks[] { Qt::black, Qt::white };
    // Every combination of no sprite or the ball, scale 1 or 2, both inks and the four panels, 32
    // in all.
    for (auto const& sprite : { std::optional<QImage>(), std::optional<QImage>(ball) })
        for (int const scale : { 1, 2 })
            for (QColor const& ink : inks)
                for (auto const& panel : panels) {
                    SCOPED_TRACE(std::string(panel.name) + " panel, " + (ink == Qt::black ? "black" : "white") + " ink, scale "
                        + std::to_string(scale) + (sprite ? ", sprite" : ", no sprite"));
                    QImage const icon = MenuBarIcon::tinted(SpriteStore::menuBarIconImage(sprite, false, scale), ink);
                    QImage shown(icon.size(), QImage::Format_ARGB32_Premultiplied);
                    shown.fill(panel.ground);
                    QPainter painter(&shown);
                    painter.drawImage(0, 0, icon);
                    painter.end();
                    auto inSilhouette = [&](int x, int y) {
                        if (x < 0 || y < 0 || x >= icon.width() || y >= icon.height())
                            return false;
                        QColor const pixel = icon.pixelColor(x, y);
                        // A pixel belongs to the silhouette when it is mostly opaque and its
                        // lightness is within 64 of the ink, which leaves out the contrasting
                        // outline.
                        return pixel.alpha() > 128 && std::abs(pixel.lightness() - ink.lightness()) < 64;
                    };
                    auto standsOut = [&](int x, int y) {
                        return x >= 0 && y >= 0 && x < shown.width() && y < shown.height()
                            && contrast(shown.pixelColor(x, y), panel.ground) >= 3.0;
                    };
                    int rim = 0;
                    int lost = 0;
                    for (int y = 0; y < icon.height(); ++y)
                        for (int x = 0; x < icon.width(); ++x) {
                            // A rim pixel is in the silhouette with at least one of its four
                            // neighbours outside it.
                            if (!inSilhouette(x, y)
                                || (inSilhouette(x - 1, y) && inSilhouette(x + 1, y) && inSilhouette(x, y - 1) && inSilhouette(x, y + 1)))
                                continue;
                            ++rim;
                            bool seen = standsOut(x, y);
                            // Otherwise an outside pixel anywhere in the 5 × 5 square around it
                            // may carry the contrast.
                            for (int dy = -2; dy <= 2 && !seen; ++dy)
                                for (int dx = -2; dx <= 2 && !seen; ++dx)
                                    seen = !inSilhouette(x + dx, y + dy) && standsOut(x + dx, y + dy);
                            if (!seen)
                                ++lost;
                        }
                    // Requiring more than 10 rim pixels per scale keeps an empty or tiny
                    // silhouette from passing with no pixels to lose.
                    EXPECT_GT(rim, 10 * scale);
                    EXPECT_EQ(lost, 0) << "of " << rim << " rim pixels";
                }
}

TEST(SpriteStore, IconPictureShowsTheIconOnALightAndADarkGround)
{
    TestSupport::TemporaryDirectory folder;
    auto path = folder.path() / "icon.png";
    // With no icon nothing is written.
    SpriteStore::writeIconPNG(std::nullopt, path);
    EXPECT_FALSE(std::filesystem::exists(path));

    SpriteStore::writeIconPNG(SpriteStore::menuBarIcon(std::nullopt, false), path);
    QImage picture(QString::fromStdString(path.string()));
    ASSERT_EQ(picture.size(), QSize(352, 96));
    // The picture is 88 × 24 points at four pixels each, measured here from the top left.
    auto at = [&](double x, double yFromTop) { return picture.pixelColor(int(x * 4), int(yFromTop * 4)); };
    // The left half is the light ground and the right half the dark one.
    EXPECT_NEAR(at(2, 2).redF(), 0.96, 0.01);
    EXPECT_NEAR(at(46, 2).redF(), 0.12, 0.01);
    // The larger oval's centre, (8, 7) from the icon's lower left, on each half.
    EXPECT_LT(at(12 + 8, 3 + 11).red(), 20);
    EXPECT_GT(at(56 + 8, 3 + 11).red(), 235);
}

TEST(SpriteStore, TheGeneratedSpritesLoadWithoutPlaceholders)
{
    // PUPNIK_SHARE_DIR is given by the build; the test is skipped when no sprites were generated
    // there.
    std::filesystem::path const folder = std::filesystem::path(PUPNIK_SHARE_DIR) / "Sprites";
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "the build has not generated " << folder;
    SpriteStore store(folder);
    ASSERT_TRUE(store.baseURL());
    for (Skin skin : PupnikCore::allSkins)
        for (Clip clip : PupnikCore::allClips) {
            auto frames = store.frames(skin, clip);
            ASSERT_FALSE(frames.empty());
            // Sick has hungry's frame count when the manifest declares no sick state, as it is
            // derived from hungry.
            EXPECT_EQ(int64_t(frames.size()), store.manifest().timing(clip == Clip::sick && !store.manifest().states.contains("sick") ? Clip::hungry : clip).frames)
                << rawValue(skin) << "/" << rawValue(clip);
            for (QImage const& frame : frames)
                EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
        }
    EXPECT_FALSE(store.usingPlaceholders());
    EXPECT_TRUE(store.frame(Skin::geo, Clip::idle, 0));
}
