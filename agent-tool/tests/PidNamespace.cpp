/*
 * Reruns the current test, alone, as the first process of a new PID namespace, and clears that
 * namespace afterwards. From outside, runCurrentTestInside starts this same test program under
 * unshare with a filter naming only the current test. It sends the program's output to a temporary
 * file and waits up to a limit, killing unshare if the limit runs out. Inside, isInside tells the
 * rerun test apart by its pid of 1. After its work, the rerun test calls endOthers, which polls
 * /proc, reaps ended children and, past its deadline, kills whatever still runs.
 */
#include "PidNamespace.hpp"

#include "PawletKit/tests/TestSupport.hpp"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace PidNamespace {

namespace {

namespace fs = std::filesystem;

// As the namespace's first process this one inherits every orphan, so ended processes stay as
// zombies until reaped here; the loop stops once no ended child is left.
void reapEnded()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Every other process of the namespace that has not ended, by pid and name.
std::vector<std::string> others()
{
    std::vector<std::string> found;
    std::error_code error;
    // The error_code overloads end the scan on a failure instead of throwing.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        // Skips /proc entries that are not pids, and pid 1, which is this process.
        if (name.find_first_not_of("0123456789") != std::string::npos || name == "1")
            continue;
        std::ifstream stat(it->path() / "stat");
        std::string pid, command, state;
        // Zombies no longer run, so only live processes count.
        if (stat >> pid >> command >> state && state != "Z")
            found.push_back(pid + " " + command);
    }
    return found;
}

}

bool isInside()
{
    return ::getpid() == 1;
}

Run runCurrentTestInside(std::chrono::seconds limit)
{
    auto const* test = testing::UnitTest::GetInstance()->current_test_info();
    // For suite A and test B this gives "--gtest_filter=A.B", so the rerun runs this one test.
    std::string const filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string const self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments { "unshare" };
    // Without root, a user namespace of our own grants the right to make the PID namespace.
    if (::geteuid() != 0)
        arguments.insert(arguments.end(), { "--user", "--map-root-user" });
    // --fork makes unshare's child, not unshare, the namespace's pid 1. --mount-proc gives it a
    // /proc that lists only the namespace, which others() relies on.
    arguments.insert(arguments.end(), { "--pid", "--fork", "--kill-child", "--mount-proc", self, filter });

    TestSupport::TemporaryDirectory folder;
    fs::path const outputFile = folder.path() / "output";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks for unshare on PATH and returns an error number rather than setting
    // errno.
    int const error = ::posix_spawnp(&pid, "unshare", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (error != 0) {
        run.output = "cannot start unshare: " + std::string(std::strerror(error));
        return run;
    }

    int status = 0;
    auto const deadline = std::chrono::steady_clock::now() + limit;
    bool exited = false;
    // Polls every 20 ms until the child is reaped or the deadline passes.
    while (!(exited = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!exited) {
        // Its child is the namespace's first process: with it the kernel ends every process inside.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    run.output = TestSupport::readFile(outputFile);
    // The test program's own banner shows that the namespace was made and the test ran in it.
    run.started = run.output.find("[ RUN      ]") != std::string::npos;
    // A run counts as passed only if it ended by itself with status 0; a killed run never passes.
    run.passed = exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exited)
        run.output += "\n(still running after " + std::to_string(limit.count()) + " s: the namespace was killed)";
    return run;
}

std::vector<std::string> endOthers(std::chrono::seconds limit)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        reapEnded();
        auto left = others();
        if (left.empty())
            return left;
        // Past the deadline, the list taken just before the kill is what gets returned.
        if (std::chrono::steady_clock::now() >= deadline) {
            // The first process of a namespace signals every other one in it this way.
            ::kill(-1, SIGKILL);
            // Waits at most 500 rounds of 20 ms, about 10 s, for the killed processes to
            // disappear.
            for (int waited = 0; waited < 500 && !others().empty(); ++waited) {
                reapEnded();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            reapEnded();
            return left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}
