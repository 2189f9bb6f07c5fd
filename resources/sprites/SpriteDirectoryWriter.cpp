/*
 * Renders every frame of every skin and clip to PNG files, keeps one frame per clip as a still,
 * and writes two JSON side files: a manifest of skins and clip timings, and per-frame collar
 * bands. figure turns a clip frame into a posed figure through the choreographer, and both frame
 * and write draw it with a per-skin renderer. write builds everything in a ".partial" sibling
 * directory and spreads the skin-clip pairs over threads with forEach. Only after every file is
 * written does it swap that directory in for the root. forEach needs a Qt application object
 * before it starts any worker thread.
 */
#include "SpriteDirectoryWriter.hpp"

#include "Choreographer.hpp"
#include "SkinRenderer.hpp"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace SpriteArt {

namespace {

std::string fileName(int frame)
{
    char name[32];
    // Frame numbers are padded to two digits, so 7 becomes 07.png and names sort in frame order up
    // to 99; larger numbers simply get longer names.
    std::snprintf(name, sizeof name, "%02d.png", frame);
    return name;
}

void save(QImage const& image, std::filesystem::path const& path)
{
    // Fast compression: the build waits on a thousand of these, and they stay small anyway.
    constexpr int quality = 80;
    // QImage::save reports failure by returning false. Turning that into an exception lets forEach
    // carry the first failure back to write's caller.
    if (!image.save(QString::fromStdString(path.string()), "PNG", quality))
        throw std::runtime_error("cannot write " + path.string());
}

void saveText(std::string const& text, std::filesystem::path const& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check makes a failed flush of buffered text show up in the stream state.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

double rounded(double value)
{
    // Keeps two decimals: 12.3456 becomes 1234.56, rounds to 1235, then returns 12.35.
    return std::round(value * 100) / 100;
}

}

DogFigure SpriteDirectoryWriter::figure(SkinRenderer const& renderer, ClipSpec const& clip, int frame)
{
    // The clip's phase at this frame drives the pose. The renderer supplies its step and
    // proportions, so one pose can place parts differently for each skin.
    return DogFigure::of(Choreographer::pose(clip, clip.phase(frame)), renderer.smallestStep(), renderer.proportions());
}

QImage SpriteDirectoryWriter::frame(std::string_view skin, ClipSpec const& clip, int frame)
{
    auto const renderer = SkinRenderer::forSkin(skin);
    // The figure is posed with this renderer's own step and proportions before the same renderer
    // draws it.
    return renderer->render(figure(*renderer, clip, frame));
}

int SpriteDirectoryWriter::stillFrame(ClipSpec const& clip)
{
    // A moment that tells the clip apart: mid-stride, up in the hop, squatting, looking up from the
    // empty bowl.
    double phase = 0;
    if (clip.name == "run")
        phase = 0.45;
    else if (clip.name == "walk" || clip.name == "stroll" || clip.name == "sick")
        phase = 0.1;
    else if (clip.name == "happy")
        phase = 0.25;
    else if (clip.name == "poop")
        phase = 0.3;
    else if (clip.name == "hungry")
        phase = 0.56;
    // For a 10-frame run clip, 0.45 × 10 = 4.5 and lround gives 5 (halves round away from zero).
    // The modulo folds a phase near 1 back to frame 0. A clip not named above keeps phase 0 and
    // shows frame 0.
    return int(std::lround(phase * clip.frames)) % clip.frames;
}

nlohmann::ordered_json SpriteDirectoryWriter::manifest()
{
    nlohmann::ordered_json states = nlohmann::ordered_json::object();
    for (auto const& clip : allClips)
        states[std::string(clip.name)] = { { "frames", clip.frames }, { "fps", clip.fps }, { "period", clip.period } };
    nlohmann::ordered_json skins = nlohmann::ordered_json::array();
    for (auto skin : allSkins)
        skins.push_back(std::string(skin));
    return {
        { "version", 1 },
        { "box", { { "w", boxWidth }, { "h", boxHeight } } },
        { "logicalHeight", 120.0 },
        { "scale", double(frameScale) },
        { "skins", skins },
        { "states", states },
        { "facing", "right" },
    };
}

nlohmann::ordered_json SpriteDirectoryWriter::collar()
{
    // Every skin draws the same skeleton, so the necks differ only where a skin's grid moves it.
    nlohmann::ordered_json anchors = nlohmann::ordered_json::object();
    nlohmann::ordered_json skins = nlohmann::ordered_json::array();
    for (auto skin : allSkins) {
        auto const renderer = SkinRenderer::forSkin(skin);
        nlohmann::ordered_json perClip = nlohmann::ordered_json::object();
        for (auto const& clip : allClips) {
            nlohmann::ordered_json bands = nlohmann::ordered_json::array();
            for (int index = 0; index < clip.frames; ++index) {
                // Each band comes from the same posed figure the renderer draws for this skin and
                // frame, so it lines up with that image.
                CollarBand const band = figure(*renderer, clip, index).collar;
                // Positions keep two decimals through rounded, while the angle keeps three; for
                // example 0.12345 becomes 0.123.
                bands.push_back({ { "x", rounded(band.x) }, { "y", rounded(band.y) }, { "w", rounded(band.w) },
                    { "h", rounded(band.h) }, { "angle", std::round(band.angle * 1000) / 1000 } });
            }
            perClip[std::string(clip.name)] = bands;
        }
        anchors[std::string(skin)] = perClip;
        skins.push_back(std::string(skin));
    }
    return {
        { "version", 1 },
        { "pixelSize", { { "w", double(frameWidth) }, { "h", double(frameHeight) } } },
        // The tag hangs under the throat end of the band, against the chest.
        { "tag", { { "side", 1.0 }, { "r", 5.5 }, { "along", 0.85 } } },
        { "skins", skins },
        { "anchors", anchors },
    };
}

void SpriteDirectoryWriter::forEach(int count, unsigned threads, std::function<void(int)> const& job)
{
    // threads counts the calling thread: 4 means three extra workers, and 0 or 1 means none, so
    // the caller runs every job.
    unsigned const extra = std::max(1u, threads) - 1;
    // Without one, whichever thread first makes a Qt object becomes Qt's main thread. A worker that
    // does ends before the image plugins Qt then hands it, and destroying those at exit writes into
    // its freed records: now and then a corrupted heap.
    if (extra > 0 && QCoreApplication::instance() == nullptr)
        throw std::logic_error("drawing on several threads needs a Qt application object");
    // An atomic counter hands out the indices: each thread takes the next one until it passes
    // count, so each index runs exactly once whatever the thread count.
    std::atomic<int> next { 0 };
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        // A throwing job does not end the loop; the thread moves on, so every remaining job is
        // still attempted.
        for (int index = next++; index < count; index = next++) {
            try {
                job(index);
            } catch (...) {
                std::lock_guard lock(failureLock);
                // Only the first exception is kept; later ones are dropped.
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned index = 0; index < extra; ++index)
        workers.emplace_back(work);
    // The calling thread works too, so with one thread everything runs here and no thread is
    // started.
    work();
    for (auto& worker : workers)
        worker.join();
    // The exception is rethrown only after all workers have joined, so no thread still uses the
    // locals the lambda captured.
    if (failure)
        std::rethrow_exception(failure);
}

void SpriteDirectoryWriter::write(std::filesystem::path const& root, unsigned threads)
{
    namespace fs = std::filesystem;
    // The staging and backup directories sit beside root in the same parent directory.
    fs::path const staging = root.string() + ".partial";
    fs::path const previous = root.string() + ".previous";
    // Leftovers from an interrupted run are cleared first, so stale frames never reach the new
    // directory.
    fs::remove_all(staging);
    fs::remove_all(previous);
    for (auto skin : allSkins) {
        fs::create_directories(staging / "Stills" / skin);
        for (auto const& clip : allClips)
            fs::create_directories(staging / skin / clip.name);
    }

    // One job per skin and clip; the long clips first so the threads finish together.
    std::vector<std::pair<std::string_view, ClipSpec const*>> jobs;
    for (auto skin : allSkins) {
        for (auto const& clip : allClips)
            jobs.emplace_back(skin, &clip);
    }
    // The sort is by descending frame count, and stable_sort keeps skin order among clips of equal
    // length. The last jobs handed out are therefore the short ones.
    std::stable_sort(jobs.begin(), jobs.end(), [](auto const& a, auto const& b) { return a.second->frames > b.second->frames; });
    forEach(int(jobs.size()), threads, [&](int index) {
        auto const [skin, clip] = jobs[std::size_t(index)];
        // Each job gets its own renderer from forSkin.
        auto const renderer = SkinRenderer::forSkin(skin);
        fs::path const folder = staging / skin / clip->name;
        for (int frameIndex = 0; frameIndex < clip->frames; ++frameIndex) {
            QImage const image = renderer->render(figure(*renderer, *clip, frameIndex));
            save(image, folder / fileName(frameIndex));
            // When this frame is the still, the same image is saved a second time under Stills.
            if (frameIndex == stillFrame(*clip))
                save(image, staging / "Stills" / skin / (std::string(clip->name) + ".png"));
        }
    });
    // The JSON files are written only after every frame has succeeded. A failure thrown from
    // forEach leaves root untouched and the partial directory in place.
    saveText(manifest().dump(2) + "\n", staging / "manifest.json");
    saveText(collar().dump() + "\n", staging / "collar.json");

    if (fs::exists(root))
        fs::rename(root, previous);
    fs::rename(staging, root);
    fs::remove_all(previous);
}

}
