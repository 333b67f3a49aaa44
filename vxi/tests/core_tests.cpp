// Units of the library linked into this executable, which is the engine:
// the error-cluster setter over every rule (the commander group's
// translation among them), the pending servant read and the locks.
#include "error_cluster.h"
#include "locks.h"
#include "servant_read.h"

#include "zwrt_api.h"
#include "zwrt_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The block is a four-byte count followed by the text without a terminator, so "old" takes 7
// bytes. The size checks below depend on this. The caller disposes of the handle.
HostStringHandle NewString(const std::string& text)
{
    auto h = reinterpret_cast<HostStringHandle>(DSNewHandle(static_cast<int32_t>(text.size()) + 4));
    (*h)->cnt = static_cast<int32_t>(text.size());
    std::memcpy((*h)->str, text.data(), text.size());
    return h;
}

std::string Text(HostStringHandle h)
{
    return std::string(reinterpret_cast<const char*>((*h)->str), static_cast<size_t>((*h)->cnt));
}

struct ClusterCase {
    int16_t status;
    int16_t group;
    int32_t code;
    bool error;
};

// The base is (30 + group) * 100; a status of zero or more is added to it, a negative one is added
// to the negated base. Thus 5 in group 4 gives 3405, and -1 in group 13 gives -4301. The sum wraps
// to 16 bits and the wrapped sign decides on an error: 32000 + 4300 = 36300 becomes -29236, an
// error, while -32766 - 3200 = -35966 becomes 29570, none. Status -32768 counts as -99 in the
// groups tried, and -32766 as -3 in group 3.
const ClusterCase kCases[] = {
    {0, 0, 3000, false},      {5, 4, 3405, false},      {7, 3, 3307, false},
    {-1, 1, -3101, true},     {-1, 13, -4301, true},    {-32768, 0, -3099, true},
    {-32768, 3, -3399, true}, {-32766, 3, -3303, true}, {-5, 3, -3305, true},
    {-32766, 2, 29570, false},                          // no translation outside group 3
    {-32767, 0, 29769, false}, {32000, 13, -29236, true},
    {0, 13, 4300, false},     {-7, 13, -4307, true},    {-3, 9, -3903, true},
};

} // namespace

TEST(SetErrorCluster, CodesOfEveryRule)
{
    for (const ClusterCase& c : kCases) {
        // Both incoming states are tried because a code that is no error must leave the status and
        // the source as they were, not clear them.
        for (uint8_t incoming : {0, 1}) {
            zwvxi::HostErrorCluster cluster{incoming, 42, NewString("old")};
            EXPECT_EQ(zwvxi::SetErrorCluster(c.status, c.group, "Source", &cluster), c.code)
                << c.status << " in group " << c.group;
            EXPECT_EQ(cluster.code, c.code);
            EXPECT_EQ(cluster.status, c.error ? 1 : incoming);
            EXPECT_EQ(Text(cluster.source), c.error ? "Source" : "old");
            // Four count bytes plus the text: 10 for "Source", 7 for the untouched "old".
            EXPECT_EQ(AZGetHandleSize(reinterpret_cast<HostHandle>(cluster.source)), c.error ? 10 : 7);
            DSDisposeHandle(reinterpret_cast<HostHandle>(cluster.source));
        }
    }
}

TEST(SetErrorCluster, EmptySourceAndAFailedResize)
{
    EngineDouble engine(GetModuleHandleA(nullptr));
    zwvxi::HostErrorCluster cluster{0, 0, NewString("old")};
    EXPECT_EQ(zwvxi::SetErrorCluster(-1, 2, "", &cluster), -3201);
    EXPECT_EQ(Text(cluster.source), "");
    EXPECT_EQ(AZGetHandleSize(reinterpret_cast<HostHandle>(cluster.source)), 4);

    // The engine cannot resize the source: the old text stays whole.
    zwvxi::SetErrorCluster(-1, 2, "abc", &cluster);
    // Set only after "abc" is in place, as that call needs a working resize. The next call still
    // has to write its status and code; only the text stays behind.
    engine.FailCall("DSSetHandleSize", 1);
    EXPECT_EQ(zwvxi::SetErrorCluster(-2, 2, "a much longer source text", &cluster), -3202);
    EXPECT_EQ(cluster.status, 1);
    EXPECT_EQ(Text(cluster.source), "abc");
    DSDisposeHandle(reinterpret_cast<HostHandle>(cluster.source));

    zwvxi::HostErrorCluster noSource{0, 0, nullptr};
    // A cluster without a source handle still gets its status and code.
    EXPECT_EQ(zwvxi::SetErrorCluster(-1, 0, "x", &noSource), -3001);
    EXPECT_EQ(noSource.status, 1);
}

TEST(ServantRead, OnePendingBufferAtATime)
{
    using namespace zwvxi::servant;
    uint8_t* data = nullptr;
    ASSERT_EQ(Start(16, &data), StartResult::Started);
    ASSERT_NE(data, nullptr);
    uint8_t* second = nullptr;
    EXPECT_EQ(Start(8, &second), StartResult::Pending);
    // The refused start must leave the caller's pointer alone.
    EXPECT_EQ(second, nullptr);
    Buffer taken = Take();
    EXPECT_EQ(taken.data, data);
    EXPECT_EQ(taken.size, 16);
    EXPECT_TRUE(taken.owned);
    EXPECT_EQ(Take().data, nullptr);
    Free(taken);
    // A read of no bytes still gets a block, so it counts as pending like any other.
    EXPECT_EQ(Start(0, &second), StartResult::Started);
    Free(Take());
}

TEST(Locks, NotHeldBeforeCreatedThenHeldAgainByTheirHolder)
{
    using namespace zwvxi;
    {
        // Must run before the first CreateLocks in this process; the scope ends this guard before
        // the locks exist.
        MutexGuard missing(LockId::Map);
        EXPECT_FALSE(missing);   // waits on nothing
    }
    ASSERT_TRUE(CreateLocks());
    // Creating the locks again must succeed and leave them usable.
    ASSERT_TRUE(CreateLocks());
    MutexGuard held(LockId::Map);
    ASSERT_TRUE(held);
    MutexGuard again(LockId::Map);   // the holder may take it again
    EXPECT_TRUE(again);
    MutexGuard other(LockId::EventQueue);
    EXPECT_TRUE(other);
}

TEST(ServantRead, AFailedReadAbandonsOnlyItsOwnBuffer)
{
    using namespace zwvxi::servant;
    uint8_t* first = nullptr;
    uint32_t firstRead = 0;
    ASSERT_EQ(Start(4, &first, &firstRead), StartResult::Started);
    Free(Take());   // collected meanwhile; the next buffer may lie at the same address
    uint8_t* second = nullptr;
    uint32_t secondRead = 0;
    ASSERT_EQ(Start(4, &second, &secondRead), StartResult::Started);
    EXPECT_NE(firstRead, secondRead);
    Abandon(firstRead);
    Buffer pending = Take();
    EXPECT_EQ(pending.data, second);   // the new read's buffer stays pending
    Free(pending);
    uint8_t* third = nullptr;
    uint32_t thirdRead = 0;
    ASSERT_EQ(Start(4, &third, &thirdRead), StartResult::Started);
    // Abandon frees the block itself here, so the test must not free third.
    Abandon(thirdRead);
    EXPECT_EQ(Take().data, nullptr);
}

TEST(ServantRead, ATakenBufferRestoredUnlessAnotherReadStarted)
{
    using namespace zwvxi::servant;
    uint8_t* data = nullptr;
    uint32_t read = 0;
    ASSERT_EQ(Start(4, &data, &read), StartResult::Started);
    Buffer taken = Take();
    EXPECT_FALSE(Pending());
    ASSERT_TRUE(Restore(taken));
    EXPECT_TRUE(Pending());
    uint8_t* other = nullptr;
    EXPECT_EQ(Start(4, &other), StartResult::Pending);
    // The number travels in the Buffer through Take and Restore, so the first read's number still
    // matches.
    Abandon(read);   // still the same read: its buffer goes
    EXPECT_FALSE(Pending());

    ASSERT_EQ(Start(4, &data, &read), StartResult::Started);
    taken = Take();
    ASSERT_EQ(Start(4, &other), StartResult::Started);
    EXPECT_FALSE(Restore(taken));   // one read pending at a time
    EXPECT_EQ(Take().data, other);
    Free(taken);
    // Take's result was not kept above, so the buffer is rebuilt by hand. Free looks only at data
    // and owned.
    Free(Buffer{other, 4, true});
}
