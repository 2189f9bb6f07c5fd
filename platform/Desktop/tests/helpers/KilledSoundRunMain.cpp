// A run of the pet's sound in a process of its own for the sound server's tests: it uploads and plays
// a tenth of a second of a quiet tone under the given file name, then is killed, so nothing of it is
// tidied. Its status is 1 when the tone did not play.
#include "platform/Desktop/PulseSoundServer.hpp"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: pupnik-test-killed-sound-run <server address> <file name>\n";
        return 2;
    }
    Platform::WaveFile wave;
    wave.channels = 1;
    wave.sampleRate = 44100;
    wave.bitsPerSample = 16;
    wave.samples.assign(2 * 4410, '\x10');
    Platform::PulseSoundServer server(std::string(argv[1]), { .waitSeconds = 10, .retrySeconds = 5 });
    auto const sound = server.add(argv[2], wave).sound;
    if (!sound || !server.play(*sound))
        return 1;
    std::raise(SIGKILL);
    return 1;
}
