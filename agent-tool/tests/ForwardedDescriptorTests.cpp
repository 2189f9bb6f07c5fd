/*
 * Tests that ForwardedDescriptor::isHeld recognises only the descriptor made by create.
 * Look-alikes are ignored: other in-memory files, a name that merely starts the same, or an
 * unlinked file on disk with the same name. Each case returns a Held vector of FileDescriptor. The
 * descriptors close when that vector goes out of scope at the end of the iteration, so the next
 * case starts clean. The second test checks that the mark sits at or above lowestNumber and
 * carries close-on-exec.
 */
#include "agent-tool/ForwardedDescriptor.hpp"

#include "PawletKit/tests/TestSupport.hpp"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace AgentTool;
using PawletKit::FileDescriptor;
using TestSupport::TemporaryDirectory;

namespace {

using Held = std::vector<FileDescriptor>;

Held inMemoryFile(std::string const& name)
{
    Held held;
    // MFD_CLOEXEC keeps the in-memory file from reaching programs this test starts.
    held.emplace_back(::memfd_create(name.c_str(), MFD_CLOEXEC));
    return held;
}

Held mark()
{
    Held held;
    held.push_back(ForwardedDescriptor::create());
    return held;
}

}

TEST(ForwardedDescriptor, OnlyTheMarkItselfCounts)
{
    TemporaryDirectory folder;
    auto const removedFile = [&folder] {
        Held held;
        auto const path = folder.path() / std::string(ForwardedDescriptor::name);
        // The file is unlinked right after opening, so only the open descriptor still refers to a
        // file with the mark's name.
        held.emplace_back(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ::unlink(path.c_str());
        return held;
    };
    auto const markBehindOthers = [] {
        Held held;
        // A hundred open descriptors push the mark to a higher number, so isHeld must look past
        // the low ones.
        for (int i = 0; i < 100; ++i)
            held.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        held.push_back(ForwardedDescriptor::create());
        return held;
    };
    struct Case {
        char const* name;
        // Opens what this process holds during the case.
        std::function<Held()> open;
        bool held;
    };
    Case const cases[] = {
        { "nothing", [] { return Held {}; }, false },
        { "the mark", mark, true },
        { "an in-memory file of another name", [] { return inMemoryFile("pupnik-agent"); }, false },
        { "a name that only begins like the mark's", [] { return inMemoryFile(std::string(ForwardedDescriptor::name) + "-2"); }, false },
        { "a removed file on disk named like the mark", removedFile, false },
        // A program with many files open still hands the mark on behind them.
        { "the mark behind a hundred other descriptors", markBehindOthers, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // held lives until the end of this iteration; that is when its descriptors close.
        auto const held = c.open();
        for (auto const& descriptor : held)
            ASSERT_TRUE(descriptor.isValid());
        EXPECT_EQ(ForwardedDescriptor::isHeld(), c.held);
    }
    // All Held vectors are gone by now, so no mark should remain open.
    EXPECT_FALSE(ForwardedDescriptor::isHeld()) << "every case closed what it opened";
}

TEST(ForwardedDescriptor, TheMarkSitsAboveAShellsRedirectionsAndStaysOurs)
{
    auto const mark = ForwardedDescriptor::create();
    ASSERT_TRUE(mark.isValid());
    // "exec 3>file" .. "exec 9>file" in the user's script would otherwise replace it.
    EXPECT_GE(mark.get(), ForwardedDescriptor::lowestNumber);
    // Only the command's start hands it on, not every program this process runs.
    EXPECT_TRUE(::fcntl(mark.get(), F_GETFD) & FD_CLOEXEC);
}
