/*
 * Starts one child with posix_spawn. The caller's optional descriptors are mapped onto the child's
 * standard streams, and input falls back to /dev/null. The child gets a process group of its own,
 * an empty signal mask and every signal at its default. Settings owns the two spawn objects for
 * the length of one call and destroys them on every return. pointers builds the null-ended argv
 * and envp arrays over the string vectors that start holds by value, so those strings outlive the
 * spawn.
 */
#include "PawletKit/ProcessGroupSpawn.hpp"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace PawletKit::ProcessGroupSpawn {

namespace {

class Settings final {
public:
    Settings()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~Settings()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    Settings(Settings const&) = delete;
    Settings& operator=(Settings const&) = delete;

    posix_spawn_file_actions_t actions {};
    posix_spawnattr_t attributes {};
};

// The pointers go into each string's own buffer and end with the null entry that exec needs. They
// stay valid only as long as texts is neither changed nor destroyed.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}

Started start(std::string const& program, std::vector<std::string> arguments, std::vector<std::string> environment, Streams const& streams)
{
    Settings settings;
    // A duplication onto itself clears close-on-exec in the child alone. First, so a standard stream
    // that falls on the same number still wins.
    if (streams.kept)
        ::posix_spawn_file_actions_adddup2(&settings.actions, *streams.kept, *streams.kept);
    if (streams.input)
        ::posix_spawn_file_actions_adddup2(&settings.actions, *streams.input, STDIN_FILENO);
    else
        ::posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (streams.output)
        ::posix_spawn_file_actions_adddup2(&settings.actions, *streams.output, STDOUT_FILENO);
    if (streams.error)
        ::posix_spawn_file_actions_adddup2(&settings.actions, *streams.error, STDERR_FILENO);
    ::posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup(&settings.attributes, 0);
    // With POSIX_SPAWN_SETSIGDEF, every signal in `all` is set back to its default action in the
    // child, which undoes any signal the caller ignores. `none` clears any blocked signals the
    // child would otherwise inherit.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&settings.attributes, &none);
    ::posix_spawnattr_setsigdefault(&settings.attributes, &all);

    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    Started started;
    // posix_spawn returns its error number rather than setting errno. The pid it writes is
    // meaningful only when that number is 0.
    started.error = ::posix_spawn(&started.pid, program.c_str(), &settings.actions, &settings.attributes, argv.data(), envp.data());
    return started;
}

}
