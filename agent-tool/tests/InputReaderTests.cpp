/*
 * Tests InputReader::read on pipes, a pseudo-terminal and a closed descriptor. Its limits are
 * given as a byte cap, a first-byte time limit and a total time limit, in milliseconds. Pipe gives
 * each test its own pair of close-on-exec ends. writeAll pushes bytes through despite partial
 * writes. The cases cover end of input, a late reader with its limits already spent, a silent
 * writer and a trickling writer. They also cover cutting at the hook cap with the rest drained,
 * the larger permission-request cap, a terminal that yields nothing, and a descriptor of -1.
 */
#include "PawletKit/FileDescriptor.hpp"
#include "agent-tool/InputReader.hpp"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace AgentTool;

namespace {

struct Pipe {
    PawletKit::FileDescriptor readEnd;
    PawletKit::FileDescriptor writeEnd;

    Pipe()
    {
        int fds[2];
        // EXPECT rather than ASSERT: GoogleTest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        readEnd = PawletKit::FileDescriptor(fds[0]);
        writeEnd = PawletKit::FileDescriptor(fds[1]);
    }
};

bool writeAll(int fd, std::string const& bytes)
{
    size_t offset = 0;
    while (offset < bytes.size()) {
        // A short write is resumed from the new offset; a zero or failed write ends with false.
        ssize_t written = ::write(fd, bytes.data() + offset, bytes.size() - offset);
        if (written <= 0)
            return false;
        offset += static_cast<size_t>(written);
    }
    return true;
}

}

TEST(InputReader, ReadsUntilEndOfInput)
{
    Pipe pipe;
    std::string const input = R"({"session_id":"s1"})";
    ASSERT_TRUE(writeAll(pipe.writeEnd.get(), input));
    // Closing the write end gives the reader end of input, so it returns without waiting for a
    // limit.
    pipe.writeEnd.reset();
    EXPECT_EQ(InputReader::read(pipe.readEnd.get(), { InputReader::hookCap, 500, 2000 }), input);
}

// A reader held up past its limits before its first look (a busy machine) still takes what was
// written by then, and waits no longer for what was not.
TEST(InputReader, ALateReaderTakesWhatIsAlreadyThere)
{
    struct Case {
        char const* name;
        InputReader::Limits limits;
        bool written;
        std::string expected;
    };
    std::string const input = R"({"session_id":"late"})";
    Case const cases[] = {
        { "both limits spent", { InputReader::hookCap, 0, 0 }, true, input },
        { "first-byte limit spent", { InputReader::hookCap, 0, 2000 }, true, input },
        { "both limits spent, nothing written", { InputReader::hookCap, 0, 0 }, false, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        // The write end stays open in every case, so only the limits can end the read.
        if (c.written) {
            ASSERT_TRUE(writeAll(pipe.writeEnd.get(), input));
        }
        EXPECT_EQ(InputReader::read(pipe.readEnd.get(), c.limits), c.expected);
    }
}

TEST(InputReader, SilentWriterGivesNothing)
{
    Pipe pipe;
    EXPECT_EQ(InputReader::read(pipe.readEnd.get(), { InputReader::hookCap, 50, 2000 }), "");
}

TEST(InputReader, StalledWriterIsCutOffAtTheTotalLimit)
{
    // The writer keeps the pipe open and trickles bytes; the reader must return on its own.
    Pipe pipe;
    std::atomic<bool> stop { false };
    // A byte every 20 ms keeps data flowing, so only the 300 ms total limit can stop the reader.
    std::thread writer([&] {
        while (!stop) {
            if (::write(pipe.writeEnd.get(), "x", 1) != 1)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::string read = InputReader::read(pipe.readEnd.get(), { InputReader::hookCap, 100, 300 });
    // Taken before stop is set, this shows the reader returned while the writer was still going.
    bool writerStillRunning = !stop;
    stop = true;
    writer.join();
    EXPECT_TRUE(writerStillRunning);
    EXPECT_FALSE(read.empty());
    EXPECT_EQ(read.find_first_not_of('x'), std::string::npos);
}

TEST(InputReader, CutsAtTheCapAndDrainsTheRest)
{
    Pipe pipe;
    std::string const input(70'000, 'a');
    bool written = false;
    // The writer runs in its own thread because 70,000 bytes overflow the pipe buffer. Without the
    // drain it would block and join would hang.
    std::thread writer([&] {
        written = writeAll(pipe.writeEnd.get(), input);
        pipe.writeEnd.reset();
    });
    std::string read = InputReader::read(pipe.readEnd.get(), { InputReader::hookCap, 2000, 10'000 });
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(read.size(), InputReader::hookCap);
    // The drain read everything: nothing is left in the pipe.
    char byte;
    // A zero-byte read means end of input: the writer closed and nothing is left unread.
    EXPECT_EQ(::read(pipe.readEnd.get(), &byte, 1), 0);
}

TEST(InputReader, LargerCapReadsEverything)
{
    Pipe pipe;
    std::string const input(70'000, 'b');
    std::thread writer([&] {
        writeAll(pipe.writeEnd.get(), input);
        pipe.writeEnd.reset();
    });
    std::string read = InputReader::read(pipe.readEnd.get(), { InputReader::permissionRequestCap, 2000, 10'000 });
    writer.join();
    EXPECT_EQ(read, input);
}

TEST(InputReader, TerminalGivesNothingAtOnce)
{
    // Text is typed on the terminal, yet the reader must return empty without waiting out its 60 s
    // limits.
    PawletKit::FileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.isValid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        GTEST_SKIP() << "no pseudo-terminal available";
    PawletKit::FileDescriptor terminal(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(terminal.isValid());
    ASSERT_TRUE(writeAll(master.get(), "typed\n"));
    EXPECT_EQ(InputReader::read(terminal.get(), { InputReader::hookCap, 60'000, 60'000 }), "");
}

TEST(InputReader, ClosedDescriptorGivesNothing)
{
    // An invalid descriptor gives an empty result rather than an error.
    EXPECT_EQ(InputReader::read(-1, { InputReader::hookCap, 500, 2000 }), "");
}
