/*
 * Runs the desktop pet. A scheduler timer calls tick(), which moves the animation phase by the
 * elapsed time × fps × rate, shows the frame the phase picks and, for a walking clip, steps the
 * Roamer within the screen under it and moves the PetSurface to match. While no frame is due,
 * scheduleNextTick() swaps the 60 Hz repeating timer for a one-shot that fires just after the next
 * visible change. Clips come from the SpriteStore; apply() swaps them in, and frames evicted from
 * the store are released from the window once they are no longer shown. Settings are saved through
 * persist(), and an optional debug file gets a rate-limited line with the pet's place.
 */
#include "Pupnik/PetController.hpp"

#include "PawletKit/AtomicFile.hpp"
#include "app-core/Localized.hpp"
#include "platform/Log.hpp"

#include "Pupnik/PetWindow/PetView.hpp"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace Pupnik {

using Platform::ScreenRect;
using PupnikCore::Clip;

namespace {

// Only the first frames' cache keys are compared. An empty list never matches, not even another
// empty one.
bool sameClip(std::vector<QImage> const& a, std::vector<QImage> const& b)
{
    return !a.empty() && !b.empty() && a.front().cacheKey() == b.front().cacheKey();
}

std::string formatted(char const* format, auto... values)
{
    char buffer[512];
    // snprintf returns the length it wanted to write. A 600-character result is cut to the 511
    // characters the buffer holds, and an encoding error gives an empty string.
    int length = std::snprintf(buffer, sizeof buffer, format, values...);
    if (length < 0)
        return {};
    return std::string(buffer, size_t(std::min<int>(length, sizeof buffer - 1)));
}

void writePNG(std::optional<QImage> const& image, std::filesystem::path const& path)
{
    // An absent or null image writes no file, and the result of save is not checked.
    if (image && !image->isNull())
        image->save(QString::fromStdString(path.string()), "PNG");
}

}

PetController::PetController(SpriteStore& sprites, PupnikCore::PetSettings settings, Platform::DefaultsStore& defaults,
    std::optional<std::filesystem::path> debugFrameFile, std::unique_ptr<PetSurface> panel, Services services)
    : m_sprites(sprites)
    , m_settings(std::move(settings))
    , m_saved(PupnikCore::PetSettings::load(defaults))
    , m_defaults(defaults)
    , m_debugFrameFile(std::move(debugFrameFile))
    , m_screens(services.screens)
    , m_scheduler(services.scheduler)
    , m_clock(services.clock)
    , m_panel(std::move(panel))
{
    // Seeds the tick clock so the first tick only counts time from here on.
    m_lastTick = m_clock.monotonic();

    // The reference is the main screen, otherwise the first one listed, otherwise fallbackFrame.
    std::optional<Platform::Screens::Screen> reference = m_screens.main();
    if (!reference) {
        auto screens = m_screens.all();
        if (!screens.empty())
            reference = screens.front();
    }
    ScreenRect const visible = reference ? reference->visibleFrame : fallbackFrame;

    double const height = m_settings.height;
    // The width follows the sprites' box at the chosen height: a height of 100 with aspect 1.2
    // gives 120.
    double const width = std::nearbyint(height * aspect());
    // With no saved place, the pet starts a quarter of the way across the visible area, on its
    // lowest y.
    double const x = m_settings.x.value_or(visible.minX() + visible.width * 0.25);
    double const groundY = m_settings.groundY.value_or(visible.minY());
    m_roamer = PupnikCore::Roamer::make(x, groundY, width, height, 1);
    // A saved place from a screen that has since gone is pulled back inside a present one.
    m_roamer.clamp(roamBounds(roamerRect()));

    m_panel->setFrame(m_screens.toTopLeft(roamerRect()), true);
    m_panel->setKeptAbove(m_settings.alwaysOnTop);
    m_panel->setPixelated(m_settings.skin == PupnikCore::Skin::pixel);

    // While this flag is set, advance() does not walk the pet, so a drag is not fought by the
    // roamer.
    m_panel->onDragBegan = [this] { m_dragging = true; };
    m_panel->onDragEnded = [this](QRect const& frame) { dragEnded(frame); };

    // A clip that leaves the store's cache is let go by the window too, unless the pet still shows it.
    m_sprites.onEvicted = [this](std::vector<QImage> const& frames) {
        if (sameClip(frames, m_frames))
            m_framesEvicted = true;
        else
            m_panel->releaseFrames(frames);
    };

    // startReadingAhead() runs before startTimer(), so apply() sees no timer yet and does not
    // schedule a tick.
    showFacing();
    startReadingAhead();
    if (m_settings.visible)
        m_panel->orderFront();
    m_screens.setOnChange([this] { screenParametersChanged(); });
    startTimer();
    // Forced, so the debug file has a line from the very start.
    writeFrameLine(true);
}

PetController::~PetController()
{
    // These callbacks capture this. They are cleared, and the timers dropped, so that nothing
    // calls into the controller once it is gone.
    m_sprites.onEvicted = nullptr;
    m_timer.reset();
    m_lateFrameLine.reset();
    m_screens.setOnChange(nullptr);
    m_panel->onDragBegan = nullptr;
    m_panel->onDragEnded = nullptr;
    m_panel->setClickReceiver(nullptr);
}

double PetController::aspect() const
{
    return m_sprites.manifest().aspect();
}

ScreenRect PetController::roamerRect() const
{
    return { m_roamer.x, m_roamer.groundY, m_roamer.width, m_roamer.height };
}

PupnikCore::RoamBounds PetController::roamBounds(ScreenRect const& rect) const
{
    // The screen is chosen in order: the one holding the pet's centre, then any it overlaps, then
    // the main screen, then the first listed, then fallbackFrame.
    auto const screens = m_screens.all();
    std::optional<Platform::Screens::Screen> chosen;
    for (auto const& screen : screens)
        if (screen.frame.contains(rect.midX(), rect.midY())) {
            chosen = screen;
            break;
        }
    if (!chosen)
        for (auto const& screen : screens)
            if (screen.frame.intersects(rect)) {
                chosen = screen;
                break;
            }
    if (!chosen)
        chosen = m_screens.main();
    if (!chosen && !screens.empty())
        chosen = screens.front();
    ScreenRect const visible = chosen ? chosen->visibleFrame : fallbackFrame;
    return { visible.minX(), visible.maxX(), visible.minY(), visible.maxY() };
}

void PetController::startTimer()
{
    // Time spent before the timer starts is not counted as animation time.
    m_lastTick = m_clock.monotonic();
    m_timer = m_scheduler.repeating(tickInterval, [this] { tick(); });
    m_waitingForFrame = false;
}

// A start shows the first frame as soon as it is decoded, not once the whole clip is.
void PetController::startReadingAhead()
{
    m_choice = { Clip::idle, 1.0 };
    auto const frames = m_sprites.readAhead(m_settings.skin, m_choice.clip);
    // An empty result or a clip that is already whole is applied at once, with no read-ahead.
    if (frames.empty() || m_sprites.isCached(m_settings.skin, m_choice.clip)) {
        apply(m_choice);
        return;
    }
    // m_frames stays empty meanwhile, so advance() shows nothing itself and the timer keeps firing
    // at 60 Hz, letting readAhead() run each tick.
    m_readingAhead = true;
    m_panel->showImage(frames.front());
    m_panel->flush();
}

void PetController::readAhead()
{
    // Each call reads on; once the store holds the whole clip, it is applied.
    m_sprites.readAhead(m_settings.skin, m_choice.clip);
    if (m_sprites.isCached(m_settings.skin, m_choice.clip))
        apply(m_choice);
}

void PetController::tick()
{
    if (m_readingAhead)
        readAhead();
    advance();
    m_panel->flush();
    scheduleNextTick();
}

// Nothing changes on screen between two frames: the timer sleeps until the next is due (a hair
// after, so the frame has changed when it fires) rather than waking the process 60 times a second
// for nothing. A walking pet moves then too, so its paws move with the frames instead of sliding.
std::optional<double> PetController::stillUntilNextFrame() const
{
    // Returning nothing keeps the timer repeating at tickInterval.
    if (!m_settings.visible || m_frames.empty())
        return std::nullopt;
    double const framesPerSecond = m_fps * m_choice.rate;
    if (!std::isfinite(framesPerSecond) || !(framesPerSecond > 0))
        return std::nullopt;
    double const sinceTick = std::max(0.0, m_clock.monotonic() - m_lastTick);
    // Frames the store found alike share one image: the pet sleeps through a run of them.
    double const wait = (std::floor(m_phase) + double(framesUntilChange()) - m_phase) / framesPerSecond - sinceTick + 0.001;
    // A walking pet waits even for a frame that is due soon: moved between frames, it would slide.
    double const shortest = PupnikCore::speed(m_choice.clip) > 0 ? 0.0 : 1.5 * tickInterval;
    if (!(wait > shortest))
        return std::nullopt;
    // Capped at maxStep, so advance() never has to clip the sleep.
    return std::min(wait, maxStep);
}

void PetController::scheduleNextTick()
{
    if (auto wait = stillUntilNextFrame()) {
        // If the existing work cannot be restarted, or there is none, a new one-shot takes its
        // place.
        if (!m_timer || !m_timer->restart(*wait, false))
            m_timer = m_scheduler.after(*wait, [this] { tick(); });
        m_waitingForFrame = true;
    } else if (m_waitingForFrame) {
        if (!m_timer || !m_timer->restart(tickInterval, true))
            m_timer = m_scheduler.repeating(tickInterval, [this] { tick(); });
        m_waitingForFrame = false;
    }
}

int64_t PetController::framesUntilChange() const
{
    // A walking pet moves with every frame, alike or not.
    if (PupnikCore::speed(m_choice.clip) > 0 || m_frames.empty())
        return 1;
    int64_t const count = int64_t(m_frames.size());
    // With cache keys A, A, B, C and the phase in frame 0, frame 1 shares A and frame 2 differs,
    // so the result is 2. If all frames share one key, the answer is a whole loop.
    int64_t const index = int64_t(m_phase) % count;
    qint64 const shown = m_frames[size_t(index)].cacheKey();
    for (int64_t ahead = 1; ahead < count; ++ahead)
        if (m_frames[size_t((index + ahead) % count)].cacheKey() != shown)
            return ahead;
    return count;
}

void PetController::advance()
{
    double const now = m_clock.monotonic();
    // The last tick is moved on even when dt is not positive, so a clock that stands still or goes
    // back only skips this tick.
    double dt = now - m_lastTick;
    m_lastTick = now;
    if (!(dt > 0))
        return;
    dt = std::min(dt, maxStep);
    // A hidden pet lets time pass without animating or walking.
    if (!m_settings.visible)
        return;

    double const advance = dt * m_fps * m_choice.rate;
    double const phaseBefore = m_phase;
    // A rate that is not a number must not poison the phase, which picks the frame.
    bool const animating = std::isfinite(advance) && advance > 0;
    if (animating)
        m_phase += advance;
    showCurrentFrame();

    double const speed = PupnikCore::speed(m_choice.clip);
    if (!(speed > 0))
        return;
    if (m_settings.pinned || m_dragging || movementPaused) {
        // Time while held still is dropped, so the pet does not jump once it is free.
        m_unwalkedTime = 0;
        return;
    }
    // The pet moves when its next frame shows, by the time since it last moved, so the paws and
    // the ground move together; a pet whose frames stand still walks on every tick.
    m_unwalkedTime += dt;
    // The pet moves only when the frame number changes: from phase 2.9 to 3.3 it moves, and from
    // 3.1 to 3.6 it waits.
    if (animating && std::floor(m_phase) == std::floor(phaseBefore))
        return;
    double const step = std::min(m_unwalkedTime, maxStep);
    m_unwalkedTime = 0;
    // A step that reaches an edge of the bounds reports a turn, and the view is then mirrored to
    // the new facing.
    bool const turned = m_roamer.step(step, speed, roamBounds(roamerRect()));
    if (turned)
        showFacing();
    syncPanelFrame(false);
    writeFrameLine(false);
    // Saving while walking happens at most every persistInterval seconds.
    if (now - m_lastPersist > persistInterval)
        persist();
}

void PetController::showCurrentFrame()
{
    if (m_frames.empty())
        return;
    double const count = double(m_frames.size());
    // Keeps the phase small enough to keep its fraction. fmod by the frame count leaves the frame
    // index unchanged.
    if (m_phase >= 1024 * count)
        m_phase = std::fmod(m_phase, count);
    int64_t const index = int64_t(m_phase) % int64_t(m_frames.size());
    // The same frame is not sent to the window again.
    if (index == m_lastFrameIndex)
        return;
    m_lastFrameIndex = index;
    m_panel->showImage(m_frames[size_t(index)]);
}

void PetController::showFacing()
{
    m_panel->setMirrored(m_roamer.facing < 0);
}

void PetController::syncPanelFrame(bool redisplay)
{
    QRect const wanted = m_screens.toTopLeft(roamerRect());
    // The frame is set only when it differs, so an unmoved pet costs the window nothing.
    if (m_panel->frame() != wanted)
        m_panel->setFrame(wanted, redisplay);
}

void PetController::apply(PupnikCore::ClipChoice choice)
{
    // A sleeping timer last fired up to a frame ago: that time belongs to the old clip, not to a
    // walk that would make up for it with a jump.
    if (m_waitingForFrame)
        advance();
    m_readingAhead = false;
    m_choice = choice;
    m_unwalkedTime = 0;
    // The old list is copied first, so its frames can still be released after m_frames is
    // replaced.
    std::vector<QImage> const previous = m_frames;
    std::vector<QImage> frames = m_sprites.frames(m_settings.skin, choice.clip);
    // Frames are released only if the store evicted them and the new clip is a different one. A
    // change of rate alone keeps them.
    if (m_framesEvicted && !sameClip(previous, frames))
        m_panel->releaseFrames(previous);
    m_framesEvicted = false;
    m_frames = std::move(frames);
    m_panel->loadFrames(m_frames);
    double const fps = m_sprites.fps(choice.clip);
    // A NaN fps becomes 1, and any fps below 1, such as 0, is raised to 1, so the phase always
    // moves.
    m_fps = std::isnan(fps) ? 1.0 : std::max(fps, 1.0);
    // Forces the first frame of the new clip to be shown even if its index matches the old one.
    // The phase is not reset.
    m_lastFrameIndex = -1;
    showCurrentFrame();
    m_panel->flush();
    writeFrameLine(true);
    // No timer exists during construction, and startTimer() sets the pace itself later.
    if (m_timer)
        scheduleNextTick();
}

void PetController::applyIfChanged(PupnikCore::ClipChoice choice)
{
    // The clip being read comes at the new rate once it is whole.
    if (m_readingAhead && choice.clip == m_choice.clip) {
        m_choice = choice;
        return;
    }
    // An empty m_frames means no clip has been applied yet, for example during read-ahead.
    if (choice != m_choice || m_frames.empty())
        apply(choice);
}

void PetController::updateTooltip(bool waiting, bool approval)
{
    std::optional<std::string> wanted;
    if (waiting && !m_settings.discreet)
        wanted = PupnikCore::localized(approval ? "pet.tooltip.approval" : "pet.tooltip.waiting");
    // The tooltip is set only when it changes. A discreet pet shows none.
    if (wanted != m_panel->toolTip())
        m_panel->setToolTip(wanted);
}

void PetController::persist()
{
    m_settings.x = m_roamer.x;
    m_settings.groundY = m_roamer.groundY;
    // m_saved lets save() write only what differs from the last save.
    m_settings.save(m_defaults, m_saved);
    m_saved = m_settings;
    // Restarts the persistInterval wait in advance().
    m_lastPersist = m_clock.monotonic();
}

void PetController::persistNow()
{
    persist();
    // Flushes the store at once instead of waiting for it to write on its own.
    m_defaults.synchronize();
}

void PetController::persistAtQuit()
{
    persist();
    if (m_frameLineLate)
        writeFrameLine(true);
}

void PetController::setVisible(bool visible)
{
    m_settings.visible = visible;
    if (visible)
        m_panel->orderFront();
    else
        m_panel->orderOut();
    persistNow();
}

void PetController::setAlwaysOnTop(bool alwaysOnTop)
{
    m_settings.alwaysOnTop = alwaysOnTop;
    m_panel->setKeptAbove(alwaysOnTop);
    persistNow();
}

void PetController::setHeight(double height)
{
    // Any height that is not a preset is ignored.
    if (!PupnikCore::PetSettings::isHeightPreset(height))
        return;
    m_settings.height = height;
    m_roamer.resize(std::nearbyint(height * aspect()), height);
    // A taller pet may now reach past an edge, so it is pulled back inside.
    m_roamer.clamp(roamBounds(roamerRect()));
    m_panel->setFrame(m_screens.toTopLeft(roamerRect()), true);
    writeFrameLine(true);
    persistNow();
}

void PetController::setSkin(PupnikCore::Skin skin)
{
    m_settings.skin = skin;
    m_panel->setPixelated(skin == PupnikCore::Skin::pixel);
    // Reloads the same clip's frames for the new skin.
    apply(m_choice);
    persistNow();
}

void PetController::setLanguage(std::optional<PupnikCore::Language> language)
{
    // Stores the language's raw value. No language clears the stored one.
    if (language)
        m_settings.language = std::string(language->rawValue());
    else
        m_settings.language.reset();
    persistNow();
}

void PetController::dragEnded(QRect const& frame)
{
    m_dragging = false;
    // Converts the top-left window frame back into the roamer's coordinates, then clamps to the
    // screen the pet was dropped on.
    ScreenRect const dropped = m_screens.fromTopLeft(frame);
    // A dropped pet stays at the height it was dropped at.
    m_roamer.x = dropped.x;
    m_roamer.groundY = dropped.y;
    m_roamer.clamp(roamBounds(dropped));
    syncPanelFrame(false);
    writeFrameLine(false);
    persist();
}

void PetController::screenParametersChanged()
{
    reclamp();
}

void PetController::reclamp()
{
    m_roamer.clamp(roamBounds(roamerRect()));
    syncPanelFrame(false);
    writeFrameLine(false);
    persist();
}

void PetController::writeFrameLine(bool force)
{
    if (!m_debugFrameFile)
        return;
    double const now = m_clock.monotonic();
    double const wait = m_lastDebugWrite + frameLineInterval - now;
    // Within frameLineInterval of the last write, an unforced line is put off. One late write is
    // scheduled, reusing the existing work if it can be restarted, and only if none is pending.
    if (!force && wait > 0) {
        if (!m_frameLineLate && (!m_lateFrameLine || !m_lateFrameLine->restart(wait, false)))
            m_lateFrameLine = m_scheduler.after(wait, [this] {
                // A forced write in between clears the flag, so this one is skipped.
                if (m_frameLineLate)
                    writeFrameLine(true);
            });
        m_frameLineLate = true;
        return;
    }
    m_frameLineLate = false;
    m_lastDebugWrite = now;
    auto const screens = m_screens.all();
    // No screen means no line, though the interval still restarts.
    if (screens.empty())
        return;
    ScreenRect const rect = roamerRect();
    // The y is counted down from the first screen's top: with that frame's maxY at 900 and the
    // pet's maxY at 800, it prints 100.
    std::string line = formatted("%.0f,%.0f,%.0f,%.0f facing=%d clip=%s\n", rect.minX(), screens.front().frame.maxY() - rect.maxY(),
        rect.width, rect.height, int(m_roamer.facing), std::string(rawValue(m_choice.clip)).c_str());
    try {
        // Written atomically with mode 0644, and any exception is swallowed.
        PawletKit::AtomicFile::write(*m_debugFrameFile, line, 0644);
    } catch (std::exception const&) {
        // A debug aid; the pet goes on without it.
    }
}

void PetController::writeSnapshot(std::filesystem::path const& directory, std::string const& label)
{
    std::error_code ignored;
    // Errors creating the directory are ignored, and the writes below simply fail.
    std::filesystem::create_directories(directory, ignored);
    if (m_panel->windowId() == 0) {
        Platform::Log::line("snapshot: window has no id");
        return;
    }
    auto const screens = m_screens.all();
    if (screens.empty())
        return;
    ScreenRect const rect = roamerRect();
    // A margin of 40 on each side and 24 above and below: a 120 × 100 pet grabs 200 × 148.
    ScreenRect const around { rect.x - 40, rect.y - 24, rect.width + 80, rect.height + 48 };

    auto window = m_panel->grabWindow();
    if (!window)
        Platform::Log::line("snapshot: window capture failed");
    writePNG(window, directory / (label + "-window.png"));
    writePNG(m_screens.grab(around), directory / (label + "-desktop.png"));
    ScreenRect const first = screens.front().frame;
    writePNG(m_screens.grab(first), directory / (label + "-screen.png"));

    std::string report;
    for (QWidget const* widget : QApplication::topLevelWidgets()) {
        if (!widget->testAttribute(Qt::WA_WState_Created))
            continue;
        // The pet is kept above by the window manager on X11, not by Qt's flag; a walking pet's
        // place is known to its surface before Qt hears of it.
        bool const isPet = view() && view()->window() == widget;
        QRect const bounds = isPet ? m_panel->frame() : widget->geometry();
        bool const above = isPet ? m_settings.alwaysOnTop : widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Windows kept above report layer 3, and all others report layer 0.
        int const layer = above ? 3 : 0;
        report += formatted("window id=%llu layer=%d bounds={{%d, %d}, {%d, %d}} name=%s\n", static_cast<unsigned long long>(widget->winId()),
            layer, bounds.x(), bounds.y(), bounds.width(), bounds.height(), widget->windowTitle().toStdString().c_str());
    }
    report += formatted("frame=%.0f,%.0f,%.0f,%.0f facing=%d clip=%s rate=%.2f\n", rect.minX(), rect.minY(), rect.width, rect.height,
        int(m_roamer.facing), std::string(rawValue(m_choice.clip)).c_str(), m_choice.rate);
    std::ofstream out(directory / (label + ".txt"), std::ios::binary | std::ios::trunc);
    out << report;
}

}
