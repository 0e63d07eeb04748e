/*
 * Checks who owns a handle, and when it is closed, as a UniqueHandle is made, moved, reset and
 * released. LoggedTraits replaces the real close with an entry in a shared list, so a test can
 * compare which handles were closed and in what order. Inner blocks end an object's life before
 * the list is read. The last test does the same with real pipe descriptors.
 */
#include "misc/UniqueHandle.h"
#include "misc/linux/FileDescriptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Handles are small numbers; every close is logged. Like a descriptor, any
// negative value means "no handle".
struct LoggedTraits
{
    using Handle = int;
    // The traits have only static functions, so the list is static as well and outlives each test;
    // SetUp must empty it.
    static std::vector<int> &closed()
    {
        static std::vector<int> log;
        return log;
    }
    static int invalid() { return -1; }
    static bool valid(int handle) { return handle >= 0; }
    static void close(int handle) { closed().push_back(handle); }
};
using Logged = UniqueHandle<LoggedTraits>;

class UniqueHandleTest : public ::testing::Test
{
protected:
    void SetUp() override { LoggedTraits::closed().clear(); }
    const std::vector<int> &closed() const { return LoggedTraits::closed(); }
};

TEST_F(UniqueHandleTest, DefaultOwnsNothingAndClosesNothing)
{
    {
        Logged none;
        EXPECT_FALSE(none);
        EXPECT_EQ(none.get(), -1);
        // valid() decides, not a comparison with invalid(): -7 is not -1, yet it owns nothing and
        // is not closed.
        Logged negative(-7);
        EXPECT_FALSE(negative);
    }
    EXPECT_THAT(closed(), IsEmpty());
}

TEST_F(UniqueHandleTest, ClosesItsHandleOnceWithTheObject)
{
    {
        Logged handle(3);
        EXPECT_TRUE(handle);
        EXPECT_EQ(handle.get(), 3);
    }
    EXPECT_THAT(closed(), ElementsAre(3));
}

TEST_F(UniqueHandleTest, MovingHandsOverWithoutClosing)
{
    {
        Logged first(4);
        Logged second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), 4);
        EXPECT_THAT(closed(), IsEmpty());
    }
    EXPECT_THAT(closed(), ElementsAre(4));
}

TEST_F(UniqueHandleTest, MoveAssignmentClosesWhatTheTargetHeld)
{
    {
        Logged target(1);
        Logged source(2);
        target = std::move(source);
        EXPECT_THAT(closed(), ElementsAre(1));
        EXPECT_EQ(target.get(), 2);
        EXPECT_FALSE(source);

        Logged &alias = target;
        target = std::move(alias); // self-assignment keeps the handle
        EXPECT_EQ(target.get(), 2);
        EXPECT_THAT(closed(), ElementsAre(1));
    }
    // 1 was closed by the assignment and 2 at the end of the block; the emptied source adds
    // nothing.
    EXPECT_THAT(closed(), ElementsAre(1, 2));
}

TEST_F(UniqueHandleTest, ResetClosesAndTakesTheNewHandle)
{
    {
        Logged handle(5);
        handle.reset(6);
        EXPECT_THAT(closed(), ElementsAre(5));
        EXPECT_EQ(handle.get(), 6);
        handle.reset();
        EXPECT_FALSE(handle);
        handle.reset(); // nothing left to close
        EXPECT_THAT(closed(), ElementsAre(5, 6));
    }
    EXPECT_THAT(closed(), ElementsAre(5, 6));
}

TEST_F(UniqueHandleTest, ReleaseGivesUpOwnership)
{
    {
        Logged handle(8);
        EXPECT_EQ(handle.release(), 8);
        EXPECT_FALSE(handle);
        EXPECT_EQ(handle.get(), -1);
    }
    EXPECT_THAT(closed(), IsEmpty());
}

TEST(FileDescriptor, ClosesTheDescriptor)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        FileDescriptor read(ends[0]);
        FileDescriptor write(ends[1]);
        // F_GETFD returns the descriptor flags: 0 means open and without close-on-exec, which
        // pipe() does not set.
        EXPECT_EQ(::fcntl(ends[0], F_GETFD), 0);
        // After release the wrapper no longer closes this end, so the test has to.
        const int kept = write.release();
        EXPECT_EQ(kept, ends[1]);
        ::close(kept);
    }
    // Cleared so that EBADF below can only come from this fcntl call.
    errno = 0;
    EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
