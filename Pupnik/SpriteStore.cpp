/*
 * Loads the pet's animation frames, keeps the three most recently used clips, and draws the
 * menu-bar icon. frames() and readAhead() look up a skin/clip key in the cache; on a miss they
 * read the clip's PNGs through loadPNG, which limits file size, pixel dimensions and format. A
 * sick clip falls back to the hungry frames drawn faded, and a clip that cannot be read whole is
 * replaced by drawn placeholders. Identical frames are made to share one image before caching, and
 * touch() evicts the oldest clip and tells onEvicted. Static helpers draw the icon at 1× and 2×
 * and write a preview PNG of it.
 */
#include "Pupnik/SpriteStore.hpp"

#include "platform/Log.hpp"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace Pupnik {

using PupnikCore::Clip;
using PupnikCore::Skin;

namespace {

// Frames with the same pixels become one shared image: a window that keeps drawn frames keeps it
// once, and a pet sleeps through a run of them instead of showing the same picture again.
void shareAlikeFrames(std::vector<QImage>& frames)
{
    // Groups the indexes of earlier frames by a hash of their raw bytes; a full image comparison
    // confirms each match, since two different frames can share a hash.
    std::unordered_multimap<size_t, size_t> seen;
    for (size_t index = 0; index < frames.size(); ++index) {
        QImage const& frame = frames[index];
        size_t const hash = std::hash<std::string_view> {}(
            std::string_view(reinterpret_cast<char const*>(frame.constBits()), size_t(frame.sizeInBytes())));
        auto [first, last] = seen.equal_range(hash);
        auto alike = std::find_if(first, last, [&](auto const& entry) { return frames[entry.second] == frame; });
        if (alike != last)
            frames[index] = frames[alike->second];
        else
            seen.emplace(hash, index);
    }
}

// Every frame loadPNG returns and every blank bitmap uses this one format.
constexpr auto pixelFormat = QImage::Format_ARGB32_Premultiplied;

QImage blankBitmap(int width, int height)
{
    QImage image(width, height, pixelFormat);
    // A size Qt cannot allocate gives a null image, which goes back as it is; callers test isNull.
    if (image.isNull())
        return image;
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(Qt::transparent);
    return image;
}

QColor placeholderColour(Clip clip)
{
    struct RGB {
        double red, green, blue;
    };
    static constexpr std::array<RGB, 8> colours { {
        { 0.95, 0.35, 0.25 },
        { 0.95, 0.6, 0.2 },
        { 0.9, 0.8, 0.2 },
        { 0.5, 0.75, 0.4 },
        { 0.4, 0.55, 0.9 },
        { 0.9, 0.45, 0.8 },
        { 0.55, 0.4, 0.3 },
        { 0.6, 0.6, 0.62 },
    } };
    RGB const c = colours[size_t(clip)];
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), 0.9f);
}

std::string cacheKey(Skin skin, Clip clip)
{
    // The key is the skin's and the clip's raw values joined by a slash; it names both the cache
    // entry and its place in the LRU order.
    return std::string(rawValue(skin)) + "/" + std::string(rawValue(clip));
}

int64_t bytesOf(QImage const& image)
{
    return int64_t(image.sizeInBytes());
}

// A whole number of pixels from a manifest-derived size, within [0, limit]; NaN gives 0.
int boundedSide(double value, int limit)
{
    // Written as !(value > 0) so that NaN, which fails every comparison, gives 0 along with zero
    // and negatives; for example 300.7 with limit 1024 gives 300, and 5000 gives 1024.
    if (!(value > 0))
        return 0;
    return int(std::min(std::trunc(value), double(limit)));
}

}

SpriteStore::SpriteStore(std::optional<std::filesystem::path> baseURL)
    : m_manifest(PupnikCore::SpriteManifest::builtIn())
{
    if (!baseURL) {
        Platform::Log::line("no sprite directory — using placeholders");
    } else {
        try {
            m_manifest = PupnikCore::SpriteManifest::load(*baseURL / "manifest.json");
            // The path is kept only once its manifest has loaded, so a directory with a bad
            // manifest counts as no directory, and the built-in manifest stays in force.
            m_baseURL = std::move(baseURL);
        } catch (std::exception const& error) {
            Platform::Log::line("sprite manifest missing or invalid at " + baseURL->string() + ": " + error.what() + " — using placeholders");
        }
    }
    // True here only without a usable directory; frames() sets it later whenever a clip falls back
    // to placeholders.
    m_usingPlaceholders = !m_baseURL;
}

Clip SpriteStore::effectiveClip(Clip clip) const
{
    // When the manifest has no sick state, hungry is shown instead, and frames() fades it.
    if (clip == Clip::sick && !m_manifest.states.contains("sick"))
        return Clip::hungry;
    return clip;
}

int64_t SpriteStore::frameCount(Clip effective) const
{
    // At least one frame, so a manifest that declares zero still gives one frame to read or draw.
    return std::max<int64_t>(m_manifest.timing(effective).frames, 1);
}

std::filesystem::path SpriteStore::framePath(Skin skin, Clip effective, int64_t index) const
{
    char name[32];
    // Zero-padded to two digits: index 3 gives 03.png and index 12 gives 12.png. Every caller
    // checks m_baseURL before calling, since it is dereferenced here.
    std::snprintf(name, sizeof name, "%02lld.png", static_cast<long long>(index));
    return *m_baseURL / std::string(rawValue(skin)) / std::string(rawValue(effective)) / name;
}

std::vector<QImage> SpriteStore::loadClip(Skin skin, Clip effective, std::string const& key) const
{
    std::vector<QImage> frames;
    if (!m_baseURL)
        return frames;
    int64_t const count = frameCount(effective);
    int64_t bytes = 0;
    // The clip is read all or nothing. A missing frame, or one that takes the running total past
    // clipByteBudget, empties the vector, so the caller puts placeholders in for the whole clip
    // instead of leaving a gap.
    for (int64_t index = 0; index < count; ++index) {
        auto path = framePath(skin, effective, index);
        auto frame = loadPNG(path);
        if (frame)
            bytes += bytesOf(*frame);
        if (!frame || bytes > clipByteBudget) {
            Platform::Log::line("missing frame " + path.string() + " — placeholder for " + key);
            frames.clear();
            break;
        }
        frames.push_back(std::move(*frame));
    }
    return frames;
}

std::vector<QImage> SpriteStore::frames(Skin skin, Clip clip)
{
    // Whoever asks for a whole clip has stopped reading ahead; the frames read so far are let go.
    m_partial.reset();
    std::string const key = cacheKey(skin, clip);
    if (auto cached = m_cache.find(key); cached != m_cache.end()) {
        auto frames = cached->second;
        touch(key);
        return frames;
    }
    Clip const effective = effectiveClip(clip);
    int64_t const count = frameCount(effective);
    std::vector<QImage> frames = loadClip(skin, effective, key);
    // Sick is declared but its files are missing. hungry is fetched through frames() itself, which
    // caches it under its own key, and each of its frames is faded here.
    if (clip == Clip::sick && frames.empty() && effective == Clip::sick) {
        Platform::Log::line("sprites: the manifest declares sick but its frames are missing — falling back to hungry");
        frames = this->frames(skin, Clip::hungry);
        for (QImage& frame : frames)
            frame = faded(frame);
    } else if (clip == Clip::sick && effective == Clip::hungry) {
        for (QImage& frame : frames)
            frame = faded(frame);
    }
    if (frames.empty()) {
        m_usingPlaceholders = true;
        // Placeholders take the requested clip's colour, while count comes from the effective
        // clip's timing.
        frames = placeholderFrames(clip, count, m_manifest);
    }
    shareAlikeFrames(frames);
    // The result is cached under the requested clip's key, so a faded sick clip is kept apart from
    // hungry.
    m_cache[key] = frames;
    touch(key);
    return frames;
}

std::vector<QImage> SpriteStore::readAhead(Skin skin, Clip clip)
{
    std::string const key = cacheKey(skin, clip);
    Clip const effective = effectiveClip(clip);
    // Only a clip shown as its files stand goes frame by frame; a faded or missing one is read whole.
    if (m_cache.contains(key) || !m_baseURL || clip != effective || clip == Clip::sick)
        return frames(skin, clip);
    // A different key starts a new partial clip. Each call reads only the next frame, whose index
    // is the number of frames read so far.
    if (!m_partial || m_partial->key != key)
        m_partial = PartialClip { key, {}, 0 };
    auto frame = loadPNG(framePath(skin, effective, int64_t(m_partial->frames.size())));
    if (!frame || m_partial->bytes + bytesOf(*frame) > clipByteBudget) {
        // Read again whole, which tells of the missing frame and stands placeholders in.
        m_partial.reset();
        return frames(skin, clip);
    }
    m_partial->bytes += bytesOf(*frame);
    m_partial->frames.push_back(std::move(*frame));
    // Until the clip is whole, the frames so far are returned and nothing is cached; a clip of 8
    // frames takes 8 calls, and the eighth caches it.
    if (int64_t(m_partial->frames.size()) < frameCount(effective))
        return m_partial->frames;
    std::vector<QImage> whole = std::move(m_partial->frames);
    m_partial.reset();
    shareAlikeFrames(whole);
    m_cache[key] = whole;
    touch(key);
    return whole;
}

bool SpriteStore::isCached(Skin skin, Clip clip) const
{
    return m_cache.contains(cacheKey(skin, clip));
}

double SpriteStore::fps(Clip clip) const
{
    return m_manifest.timing(effectiveClip(clip)).fps;
}

std::optional<QImage> SpriteStore::frame(Skin skin, Clip clip, int64_t index) const
{
    // An empty cached clip is skipped, and the file is read instead.
    if (auto cached = m_cache.find(cacheKey(skin, clip)); cached != m_cache.end() && !cached->second.empty()) {
        auto const& frames = cached->second;
        // Clamping shows the last frame for an index past the end and the first frame for a
        // negative index.
        return frames[size_t(std::clamp<int64_t>(index, 0, int64_t(frames.size()) - 1))];
    }
    if (!m_baseURL)
        return std::nullopt;
    // Read from disk on every call and never cached; the effective clip picks the directory.
    return loadPNG(framePath(skin, effectiveClip(clip), index));
}

void SpriteStore::touch(std::string const& key)
{
    // Moves the key to the most recent end; while more than cachedClips keys remain, the oldest
    // leaves the cache and its frames go to onEvicted.
    std::erase(m_lru, key);
    m_lru.push_back(key);
    while (m_lru.size() > cachedClips) {
        // extract gives an empty node when the key is not in the cache, so onEvicted hears only of
        // frames that were actually cached.
        auto evicted = m_cache.extract(m_lru.front());
        if (evicted && onEvicted)
            onEvicted(evicted.mapped());
        m_lru.erase(m_lru.begin());
    }
}

std::optional<QImage> SpriteStore::loadPNG(std::filesystem::path const& url)
{
    // A fifo or device at a frame's name would block or never end; only bounded regular files are read.
    std::error_code error;
    auto status = std::filesystem::status(url, error);
    if (error || !std::filesystem::is_regular_file(status))
        return std::nullopt;
    auto size = std::filesystem::file_size(url, error);
    if (error || size > uint64_t(maxFrameFileBytes))
        return std::nullopt;
    QImageReader reader(QString::fromStdString(url.string()));
    // Orientation metadata is ignored, so the size checks apply to the pixels as stored.
    reader.setAutoTransform(false);
    // The size declared in the header is checked before decoding, so an oversized image is turned
    // away before it is allocated; the decoded size is checked again because a header may declare
    // none.
    QSize const declared = reader.size();
    if (declared.isValid() && (declared.width() > maxFrameSide || declared.height() > maxFrameSide))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || image.width() > maxFrameSide || image.height() > maxFrameSide)
        return std::nullopt;
    // Pixels are converted into sRGB and then tagged as sRGB, so all frames share one colour
    // space.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    image = image.convertToFormat(pixelFormat);
    if (image.isNull())
        return std::nullopt;
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

std::vector<QImage> SpriteStore::placeholderFrames(Clip clip, int64_t count, PupnikCore::SpriteManifest const& manifest)
{
    std::vector<QImage> frames;
    if (count <= 0)
        return frames;
    // Height is scale × logicalHeight, and width keeps the box's aspect; for example scale 2,
    // logicalHeight 100 and a box of 150 × 120 give 250 × 200.
    double const heightBasis = manifest.scale * manifest.logicalHeight;
    int const width = boundedSide(manifest.box.w * heightBasis / std::max(manifest.box.h, 1.0), maxPlaceholderSide);
    int const height = boundedSide(heightBasis, maxPlaceholderSide);
    // A zero, negative or NaN side gives no frames at all.
    if (width <= 0 || height <= 0)
        return frames;
    double const bodyX = width * 0.15;
    double const bodyWidth = width * 0.7;
    double const bodyHeight = height * 0.6;
    // Drawn in bottom-up coordinates: y measured from the bitmap's lower edge.
    auto flip = [height](double y, double h) { return height - y - h; };
    int64_t bytes = 0;
    for (int64_t i = 0; i < count; ++i) {
        QImage image = blankBitmap(width, height);
        // A bitmap that cannot be allocated is skipped, so fewer than count frames may come back.
        if (image.isNull())
            continue;
        bytes += bytesOf(image);
        // The byte budget caps placeholders as well: drawing stops once their total passes it.
        if (bytes > clipByteBudget)
            break;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(bodyX, flip(0, bodyHeight), bodyWidth, bodyHeight), placeholderColour(clip));
        // A 12-pixel marker moves across the body with the frame index, so the frames differ. At
        // width 200 the body runs from 30 to 170, and frame 2 of 4 puts the marker at 30 + 0.5 ×
        // 128 = 94.
        double const markerX = bodyX + (double(i) / double(count)) * (bodyWidth - 12);
        double const markerHeight = height * 0.15;
        painter.fillRect(QRectF(markerX, flip(bodyHeight, markerHeight), 12, markerHeight), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.9f));
        QPainterPath stripes;
        // Diagonal stripes every 24 pixels, running from the bottom edge up to the top of the
        // body.
        for (double x = bodyX; x < bodyX + bodyWidth; x += 24) {
            stripes.moveTo(x, flip(0, 0));
            stripes.lineTo(x + bodyHeight * 0.5, flip(bodyHeight, 0));
        }
        painter.strokePath(stripes, QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 3));
        painter.end();
        frames.push_back(std::move(image));
    }
    return frames;
}

QImage SpriteStore::faded(QImage const& frame)
{
    // An empty frame, or a bitmap that cannot be allocated, gives back the frame unchanged.
    if (frame.width() <= 0 || frame.height() <= 0)
        return frame;
    QImage image = blankBitmap(frame.width(), frame.height());
    if (image.isNull())
        return frame;
    QPainter painter(&image);
    // Drawing at sickOpacity onto a transparent bitmap scales every pixel's alpha by 0.55.
    painter.setOpacity(sickOpacity);
    painter.drawImage(0, 0, frame);
    painter.end();
    return image;
}

QImage SpriteStore::menuBarIconImage(std::optional<QImage> const& sprite, bool badge, int scale)
{
    constexpr double width = 20;
    constexpr double height = 18;
    // Scale 1 gives 20 × 18 pixels and scale 2 gives 40 × 36; painter.scale keeps every coordinate
    // below in points.
    QImage image(int(width) * scale, int(height) * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // The layout is given from the lower edge; Qt draws from the upper one.
    auto rect = [](double x, double y, double w, double h) { return QRectF(x, height - y - h, w, h); };
    if (!sprite || sprite->isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(rect(2, 3, 12, 8));
        painter.drawEllipse(rect(11, 7, 7, 7));
    } else {
        // The sprite is fitted 20 points wide, or 17 high when that would be taller, and centred 1
        // point above the lower edge. A 200 × 100 sprite gives 20 × 10; a 100 × 200 sprite gives
        // 8.5 × 17.
        double const aspect = double(sprite->width()) / std::max(sprite->height(), 1);
        double w = width;
        double h = width / aspect;
        if (h > 17) {
            h = 17;
            w = aspect * 17;
        }
        QRectF const place = rect((width - w) / 2, 1, w, h);
        painter.drawImage(place, *sprite);
        // SourceAtop paints only where the sprite has alpha, which turns it into a solid black
        // silhouette of the same shape.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(place, Qt::black);
    }
    painter.end();
    // A black silhouette alone vanishes on a dark panel; its outline does not. The badge's ring
    // then cuts through both.
    image = MenuBarIcon::outlined(image, MenuBarIcon::outlinePoints * scale);
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    if (badge) {
        QRectF const dot = rect(13.5, 0.5, 6, 6);
        // Clear mode cuts a ring 1.5 points wider than the dot through both silhouette and
        // outline; the coloured dot is then drawn normally inside it.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(dot.adjusted(-1.5, -1.5, 1.5, 1.5));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(MenuBarIcon::badgeColour());
        painter.drawEllipse(dot);
    }
    painter.end();
    return image;
}

MenuBarIcon SpriteStore::menuBarIcon(std::optional<QImage> const& sprite, bool badge)
{
    return { menuBarIconImage(sprite, badge, 1), menuBarIconImage(sprite, badge, 2) };
}

void SpriteStore::writeIconPNG(std::optional<MenuBarIcon> const& icon, std::filesystem::path const& url)
{
    if (!icon || icon->doubled.isNull())
        return;
    constexpr int scale = 4;
    // An 88 × 24 point canvas at 4× is 352 × 96 pixels: a light half and a dark half, each holding
    // the 2× icon tinted to stand out against it.
    QImage canvas(88 * scale, 24 * scale, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    painter.fillRect(QRectF(0, 0, 44, 24), QColor::fromRgbF(0.96f, 0.96f, 0.96f));
    painter.fillRect(QRectF(44, 0, 44, 24), QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    painter.drawImage(QRectF(12, 3, 20, 18), MenuBarIcon::tinted(icon->doubled, Qt::black));
    painter.drawImage(QRectF(56, 3, 20, 18), MenuBarIcon::tinted(icon->doubled, Qt::white));
    painter.end();
    canvas.save(QString::fromStdString(url.string()), "PNG");
}

}
