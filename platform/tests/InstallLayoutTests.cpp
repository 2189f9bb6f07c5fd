/*
 * Checks that InstallLayout takes the install prefix as the parent of a bin or libexec directory,
 * and that the running test program resolves to the build directory.
 */
#include "platform/InstallLayout.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace Platform;

TEST(InstallLayout, PrefixFromBinOrLibexec)
{
    EXPECT_EQ(InstallLayout::aroundExecutable("/usr/bin/Pupnik").shareDirectory(), std::filesystem::path("/usr/share/pupnik"));
    EXPECT_EQ(InstallLayout::aroundExecutable("/opt/p/libexec/pupnik/pupnik-agent").prefix(), std::filesystem::path("/opt/p"));
    auto running = InstallLayout::ofRunningProgram();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->prefix(), std::filesystem::path(PUPNIK_BUILD_DIR));
}
