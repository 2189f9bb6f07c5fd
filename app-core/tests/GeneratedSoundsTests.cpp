// The sound files the build synthesises, read back the way the player reads them.

#include "PawletKit/tests/TestSupport.hpp"
#include "app-core/PetSound.hpp"
#include "platform/WaveFile.hpp"
#include "resources/sounds/Loudness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace PupnikCore;
namespace fs = std::filesystem;

namespace {

// Loads each synthesised pet sound through the player's wave reader and rejects anything other
// than 16-bit mono at 44.1 or 48 kHz with a self-consistent header. It then decodes the
// little-endian sample bytes into a Wave of signed samples. The measuring helpers (RMS, peak,
// autocorrelation pitch, period similarity, zero crossings, a direct DFT power spectrum) work on
// index ranges or windows of that Wave and do no bounds checks. The tests use them to check
// length, headroom, quiet ends and shared loudness for the four sounds in expectations, the barks'
// falling pitch, the whimper's contour and timbre, and the snore's swell. load throws with the
// path and reason, so a bad file stops the test that loads it.
struct Wave {
    // Zero until filled; seconds divides by it, so an unfilled Wave has a non-finite length.
    unsigned sampleRate { 0 };
    std::vector<int16_t> samples;

    // For example, 22050 samples at 44100 Hz give 0.5.
    double seconds() const { return double(samples.size()) / sampleRate; }
    // -32768 maps to -1.0 and 32767 to about 0.99997; the index is not checked.
    double at(size_t index) const { return samples[index] / 32768.0; }
};

// Builds an unsigned value from size bytes (at most 4), least significant first: bytes 0x34 then
// 0x12 give 0x1234. Each byte goes through uint8_t first so that a negative char cannot
// sign-extend into the higher bits.
uint32_t little(std::string const& bytes, size_t offset, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

// The player forgives a file cut short and a header whose sizes and rates disagree with the rest;
// the build's own files need no forgiving. Gives the first such fault, or nothing.
std::optional<std::string> headerFault(std::string const& bytes, Platform::WaveFile const& wave)
{
    // The RIFF size counts everything after the first 8 bytes, the tag and the size field itself.
    if (little(bytes, 4, 4) != bytes.size() - 8)
        return "RIFF size " + std::to_string(little(bytes, 4, 4)) + " for a file of " + std::to_string(bytes.size());
    // Chunks start after the 12-byte RIFF header; each is a 4-byte id, a 4-byte size and a body,
    // and the walk stops when fewer than 8 bytes remain.
    for (size_t offset = 12; offset + 8 <= bytes.size();) {
        auto const id = bytes.substr(offset, 4);
        uint32_t const size = little(bytes, offset + 4, 4);
        size_t const body = offset + 8;
        // Compared against the bytes remaining rather than as body + size, so a huge size cannot
        // wrap the sum.
        if (size > bytes.size() - body)
            return id + " chunk runs past the end";
        auto const frame = uint32_t(wave.bytesPerFrame());
        if (id == "fmt " && size < 16)
            return "short fmt chunk";
        // Byte rate sits at body offset 8 and block alignment at 12; for 48000 Hz with 2-byte
        // frames they must read 96000 and 2.
        if (id == "fmt " && (little(bytes, body + 8, 4) != uint32_t(wave.sampleRate) * frame || little(bytes, body + 12, 2) != frame))
            return "byte rate or block alignment inconsistent";
        // wave.samples holds the player's raw sample bytes (readWave decodes them two at a time),
        // so the chunk size must equal their count exactly.
        if (id == "data" && size != wave.samples.size())
            return "data size " + std::to_string(size) + " is not whole frames";
        // Bodies are padded to an even length: a size of 5 moves the offset on by 8 + 6.
        offset = body + size + (size & 1);
    }
    return std::nullopt;
}

// What the player took, held to the one format the build writes; gives the reason when it is off.
std::optional<Wave> readWave(fs::path const& path, std::string& problem)
{
    // std::nullopt converts to an empty optional<Wave> at each return fail(...).
    auto fail = [&](std::string text) {
        problem = std::move(text);
        return std::nullopt;
    };
    // The player's own reader goes first, so a file it refuses is reported with its error.
    auto const loaded = Platform::WaveFile::read(path);
    if (!loaded.wave)
        return fail("the player refuses it: " + loaded.error);
    auto const& read = *loaded.wave;
    if (read.channels != 1)
        return fail("not mono");
    if (read.sampleRate != 44100 && read.sampleRate != 48000)
        return fail("sample rate " + std::to_string(read.sampleRate));
    if (read.bitsPerSample != 16)
        return fail("not 16-bit");
    // The header check runs on the file's bytes, read again, and only after the format checks, so
    // bytesPerFrame describes 16-bit mono.
    if (auto fault = headerFault(TestSupport::readFile(path), read))
        return fail(*fault);
    Wave wave;
    wave.sampleRate = unsigned(read.sampleRate);
    // Each byte pair becomes one sample; converting to int16_t wraps values above 32767, so 0xFFFF
    // becomes -1.
    for (size_t i = 0; i < read.samples.size(); i += 2)
        wave.samples.push_back(int16_t(little(read.samples, i, 2)));
    return wave;
}

// An empty range gives 0/0, which is NaN.
double rms(Wave const& wave, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += wave.at(i) * wave.at(i);
    return std::sqrt(sum / double(count));
}

// An empty range gives 0.
double peak(Wave const& wave, size_t from, size_t count)
{
    double largest = 0;
    for (size_t i = from; i < from + count; ++i)
        largest = std::max(largest, std::abs(wave.at(i)));
    return largest;
}

// Fundamental of a window around the centre, by normalised autocorrelation. Taking the shortest lag
// that comes close to the best one keeps a rasp (every other period weaker) from reading an octave low.
double pitchAround(Wave const& wave, double centreSeconds, double lowest, double highest)
{
    // A fortieth of a second: 1102 samples at 44100 Hz, 1200 at 48000.
    size_t const window = wave.sampleRate / 40;
    auto const centre = size_t(centreSeconds * wave.sampleRate);
    // The centre must be at least half a window from the start, and the window plus longestLag
    // must end before the file does, because the indices are unsigned and unchecked.
    size_t const start = centre - window / 2;
    // At 48000 Hz with a 250–2500 Hz band, lags run from 19 to 192.
    auto const shortestLag = size_t(wave.sampleRate / highest);
    auto const longestLag = size_t(wave.sampleRate / lowest);
    std::vector<double> scores;
    for (size_t lag = shortestLag; lag <= longestLag; ++lag) {
        double product = 0, energyA = 0, energyB = 0;
        for (size_t i = start; i < start + window; ++i) {
            product += wave.at(i) * wave.at(i + lag);
            energyA += wave.at(i) * wave.at(i);
            energyB += wave.at(i + lag) * wave.at(i + lag);
        }
        // The score lies in [-1, 1]; 1e-12 keeps silence from dividing by zero.
        scores.push_back(product / std::sqrt(energyA * energyB + 1e-12));
    }
    double const best = *std::max_element(scores.begin(), scores.end());
    // The ends are skipped because a local peak needs both neighbours. Score index i means lag
    // shortestLag + i, so a lag of 60 at 48000 Hz reads as 800 Hz.
    for (size_t i = 1; i + 1 < scores.size(); ++i)
        if (scores[i] >= 0.85 * best && scores[i] >= scores[i - 1] && scores[i] >= scores[i + 1])
            return double(wave.sampleRate) / double(shortestLag + i);
    // No peak within 85% of the best gives 0, which fails every pitch range the tests check.
    return 0;
}

// Sign changes a second: a rough measure of where the energy lies in frequency.
double crossingsPerSecond(Wave const& wave, size_t from, size_t count)
{
    size_t crossings = 0;
    for (size_t i = from + 1; i < from + count; ++i)
        if ((wave.samples[i - 1] < 0) != (wave.samples[i] < 0))
            ++crossings;
    // For example, 90 crossings in 4410 samples at 44100 Hz give 900 a second.
    return double(crossings) * wave.sampleRate / double(count);
}

// Power spectrum of a Hann-windowed stretch, bin i at i * sampleRate / window Hz, up to half the rate.
std::vector<double> powerSpectrum(Wave const& wave, double centreSeconds, size_t window)
{
    // Needs the same room around the centre as pitchAround.
    size_t const start = size_t(centreSeconds * wave.sampleRate) - window / 2;
    std::vector<double> windowed(window);
    for (size_t i = 0; i < window; ++i)
        windowed[i] = wave.at(start + i) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(window)));
    // Only the lower half is kept; for real input the upper bins mirror it.
    std::vector<double> power(window / 2);
    for (size_t bin = 0; bin < power.size(); ++bin) {
        double re = 0, im = 0;
        for (size_t i = 0; i < window; ++i) {
            // A direct DFT costs window² steps. Reducing bin * i modulo window keeps the angle
            // small, which keeps cos and sin accurate.
            double const angle = 2 * std::numbers::pi * double(bin * i % window) / double(window);
            re += windowed[i] * std::cos(angle);
            im -= windowed[i] * std::sin(angle);
        }
        power[bin] = re * re + im * im;
    }
    return power;
}

// How alike neighbouring periods are: the best normalised autocorrelation over the lags of the band.
// A whistle repeats itself exactly (close to 1); a voice wavers; noise does not repeat at all.
double periodSimilarity(Wave const& wave, double centreSeconds, double lowest, double highest)
{
    // Same window and room requirements as pitchAround.
    size_t const window = wave.sampleRate / 40;
    size_t const start = size_t(centreSeconds * wave.sampleRate) - window / 2;
    // -1 is the lowest possible score, so any lag replaces it; it remains only if the band holds
    // no lag.
    double best = -1;
    for (auto lag = size_t(wave.sampleRate / highest); lag <= size_t(wave.sampleRate / lowest); ++lag) {
        double product = 0, energyA = 0, energyB = 0;
        for (size_t i = start; i < start + window; ++i) {
            product += wave.at(i) * wave.at(i + lag);
            energyA += wave.at(i) * wave.at(i);
            energyB += wave.at(i + lag) * wave.at(i + lag);
        }
        // A plain maximum with no octave guard, because only how alike the periods are matters,
        // not which period wins.
        best = std::max(best, product / std::sqrt(energyA * energyB + 1e-12));
    }
    return best;
}

// The first test checks lengths against these bounds, and the array also fixes which sounds the
// loudness test covers.
struct Expectation {
    PetSound sound;
    double shortest; // seconds
    double longest;
};

Expectation const expectations[] = {
    { PetSound::woof, 0.1, 0.6 },
    { PetSound::whimper, 0.3, 0.95 },
    { PetSound::yip, 0.05, 0.3 },
    { PetSound::snore, 1.0, 4.0 },
};

// 0.5 gives about -6.02 dB and 0.1 gives -20; a level of 0 gives minus infinity.
double decibels(double level) { return 20 * std::log10(level); }

Wave load(PetSound sound)
{
    // PUPNIK_SHARE_DIR is fixed at build time, so the tests read the installed share tree.
    auto const path = fs::path(PUPNIK_SHARE_DIR) / "sounds" / sound.fileName();
    std::string problem;
    auto wave = readWave(path, problem);
    if (!wave)
        throw std::runtime_error(path.string() + ": " + problem);
    return *wave;
}

}

TEST(GeneratedSounds, FormatLengthLevelAndQuietEnds)
{
    for (auto const& expected : expectations) {
        SCOPED_TRACE(expected.sound.fileName());
        Wave wave;
        // ASSERT_NO_THROW ends this test on a bad file, and SCOPED_TRACE names the sound.
        ASSERT_NO_THROW(wave = load(expected.sound));
        EXPECT_GE(wave.seconds(), expected.shortest);
        EXPECT_LE(wave.seconds(), expected.longest);

        auto const count = wave.samples.size();
        auto const [lowest, highest] = std::minmax_element(wave.samples.begin(), wave.samples.end());
        // Reaching either end of the 16-bit range counts as clipping.
        EXPECT_GT(*lowest, -32768) << "clipped";
        EXPECT_LT(*highest, 32767) << "clipped";
        double const level = peak(wave, 0, count);
        // Together with the next check, the peak amplitude must lie between about 0.1 and 0.891.
        EXPECT_LE(decibels(level), -1.0) << "room below full scale for the peaks between samples";
        EXPECT_GE(decibels(level), -20.0) << "nearly silent";

        // Nothing clicks: the file starts and ends at rest and gets there gradually.
        EXPECT_LE(std::abs(wave.samples.front()), 16);
        // 16 of 32768 is about -66 dBFS.
        EXPECT_LE(std::abs(wave.samples.back()), 16);
        // Integer division gives 44 samples at 44100 Hz and 48 at 48000.
        size_t const millisecond = wave.sampleRate / 1000;
        EXPECT_LE(peak(wave, 0, millisecond), 0.1 * level) << "first millisecond";
        // Both ends are measured against a tenth of the whole file's peak.
        EXPECT_LE(peak(wave, count - millisecond, millisecond), 0.1 * level) << "last millisecond";
    }
    // Both files are loaded again here, outside any ASSERT_NO_THROW.
    EXPECT_LT(load(PetSound::yip).seconds(), load(PetSound::woof).seconds()) << "a yip is the shorter bark";
}

TEST(GeneratedSounds, AllFourAtOneLoudness)
{
    std::vector<double> loudness;
    for (auto const& expected : expectations) {
        SCOPED_TRACE(expected.sound.fileName());
        auto const wave = load(expected.sound);
        std::vector<double> samples(wave.samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = wave.at(i);
        // Passed in the same [-1, 1) scale as at(); an empty result means no loudness could be
        // measured.
        auto const measured = PupnikSounds::Loudness::integrated(samples, wave.sampleRate);
        ASSERT_TRUE(measured.has_value());
        EXPECT_NEAR(*measured, -16, 0.5) << "LUFS";
        loudness.push_back(*measured);
    }
    auto const [quietest, loudest] = std::minmax_element(loudness.begin(), loudness.end());
    // This is tighter than the ±0.5 window around -16, which alone would allow a 1 LU spread.
    EXPECT_LE(*loudest - *quietest, 0.5) << "LU between the loudest and the quietest sound";
}

TEST(GeneratedSounds, BarksFallInPitchAndTheYipIsHigher)
{
    // Each time needs room for the pitch window and the longest lag; 0.02 s is 960 samples at
    // 48000 Hz, against a half window of 600.
    struct Case {
        PetSound sound;
        double early; // seconds into the file
        double late;
        double earlyLow, earlyHigh; // Hz
        double lateLow, lateHigh;
    } const cases[] = {
        { PetSound::woof, 0.03, 0.13, 550, 900, 350, 650 },
        { PetSound::yip, 0.02, 0.07, 1200, 1700, 950, 1400 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sound.fileName());
        auto const wave = load(c.sound);
        // Both sounds search the same wide band, so only the ranges below tell yip from woof.
        double const early = pitchAround(wave, c.early, 250, 2500);
        double const late = pitchAround(wave, c.late, 250, 2500);
        EXPECT_GE(early, c.earlyLow);
        EXPECT_LE(early, c.earlyHigh);
        EXPECT_GE(late, c.lateLow);
        EXPECT_LE(late, c.lateHigh);
        // A fall of at least 10%: an early 800 Hz needs the late pitch below 720.
        EXPECT_LT(late, early * 0.9) << "the pitch falls";
    }
}

TEST(GeneratedSounds, WhimperRisesAndFalls)
{
    auto const wave = load(PetSound::whimper);
    // The times are fractions of the length, so they move with any duration the first test allows.
    double const d = wave.seconds();
    double const start = pitchAround(wave, 0.1 * d, 400, 2000);
    double const top = pitchAround(wave, 0.45 * d, 400, 2000);
    double const end = pitchAround(wave, 0.85 * d, 400, 2000);
    for (double pitch : { start, top, end }) {
        EXPECT_GE(pitch, 650);
        EXPECT_LE(pitch, 1450);
    }
    // For a 1000 Hz top, both start and end must lie below about 870 Hz.
    EXPECT_GT(top, start * 1.15);
    EXPECT_GT(top, end * 1.15);
}

TEST(GeneratedSounds, WhimperIsANasalVoiceNotAWhistle)
{
    auto const wave = load(PetSound::whimper);
    double const d = wave.seconds();
    for (double at : { 0.3, 0.45, 0.6 }) {
        SCOPED_TRACE(at);
        // Bins are about 21.5 Hz wide at 44100 Hz and 23.4 Hz at 48000.
        size_t const window = 2048;
        auto const power = powerSpectrum(wave, at * d, window);
        double const binHz = double(wave.sampleRate) / double(window);
        double const fundamental = pitchAround(wave, at * d, 400, 2000);
        // pitchAround's 0 would make the split and ratios below meaningless.
        ASSERT_GT(fundamental, 600) << "no pitch to measure the overtones against";
        double weighted = 0, total = 0, overtones = 0, first = 0;
        // Bin 0 is skipped. Power below 1.5 × fundamental counts as the fundamental and the rest
        // as overtones; at 900 Hz the split falls at 1350 Hz.
        for (size_t bin = 1; bin < power.size(); ++bin) {
            double const hz = double(bin) * binHz;
            weighted += hz * power[bin];
            total += power[bin];
            (hz < 1.5 * fundamental ? first : overtones) += power[bin];
        }
        double const centroid = weighted / total;
        // A narrower band than the pitch search, but one that still covers the 650–1450 Hz the
        // whimper must keep.
        double const similarity = periodSimilarity(wave, at * d, 600, 1500);
        // A whistle's energy sits on its fundamental; a nasal voice's in the overtones about its resonance.
        EXPECT_GT(overtones / first, 0.5) << "energy in the overtones over that of the fundamental";
        EXPECT_GT(centroid, 1.6 * fundamental) << "spectral centroid, Hz";
        EXPECT_GT(centroid, 1800);
        EXPECT_LT(centroid, 4000);
        // It still repeats, as voiced sound does, but not with a whistle's exactness.
        EXPECT_LT(similarity, 0.97) << "neighbouring periods alike as in a whistle";
        EXPECT_GT(similarity, 0.6) << "no longer voiced";
    }
}

TEST(GeneratedSounds, SnoreIsALowRumbleThatSwellsAndFades)
{
    auto const wave = load(PetSound::snore);
    // 4410 samples at 44100 Hz; a partial last tenth is dropped.
    size_t const tenth = wave.sampleRate / 10;
    std::vector<double> levels;
    for (size_t from = 0; from + tenth <= wave.samples.size(); from += tenth)
        levels.push_back(rms(wave, from, tenth));
    auto const loudest = size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
    // An index above 3 puts the peak at least 0.4 s in.
    EXPECT_GT(loudest, 3u) << "swells rather than starting loud";
    // With 30 tenths, the loudest must come before index 19.5.
    EXPECT_LT(double(loudest), 0.65 * double(levels.size())) << "loudest while breathing in";
    EXPECT_LT(levels.front(), 0.3 * levels[loudest]);
    EXPECT_LT(levels.back(), 0.3 * levels[loudest]);
    // A pure tone of f Hz crosses zero 2f times a second, so this bounds a tone-like signal near
    // 500 Hz.
    EXPECT_LT(crossingsPerSecond(wave, loudest * tenth, tenth), 1000) << "energy lies low, a rumble";
}
