// The shared core: strings on the allocator library, exceptions and the
// Windows error mapping, shared libraries.
#include "Exception.h"
#include "Memory.h"
#include "SharedLibrary.h"
#include "String.h"
#include "storage_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qx::vrk;
using namespace qx::vrk::osdep;

namespace {

// Checks the strings, the exception classes with their error mapping, and the holder of a loaded
// library. The string tests run on an allocator that counts its live blocks and can be told to
// fail a coming call: SetUp notes the count, and TearDown expects it again with no bad frees. The
// exception and library tests need no such bookkeeping and use plain TEST. The library tests rely
// on the WinError mapping checked before them.
class CoreStrings : public ::testing::Test {
protected:
    void SetUp() override { blocks_ = QxVrkMemLiveBlocks(); }
    void TearDown() override
    {
        // Disarms a failure that was set but not reached, so it cannot strike in a later test.
        QxVrkMemFailCall(0);
        // The test body's strings are destroyed by now, so a higher count means a leaked buffer.
        EXPECT_EQ(QxVrkMemLiveBlocks(), blocks_);
        EXPECT_EQ(QxVrkMemBadFrees(), 0);
    }
    int32_t blocks_ = 0;
};

TEST_F(CoreStrings, EmptyAndNullTextsHoldATerminatorInABufferOfTheirOwn)
{
    // The cast gives the null a type, so that the constructor taking a char pointer is chosen.
    String fromNull(static_cast<const char*>(nullptr));
    WString empty;
    EXPECT_TRUE(fromNull.empty());
    EXPECT_EQ(fromNull.capacity(), 0u);
    EXPECT_EQ(fromNull.c_str()[0], '\0');
    EXPECT_EQ(empty.length(), 0u);
    // Both texts have length 0 and each still takes a block for its terminator.
    EXPECT_EQ(QxVrkMemLiveBlocks(), blocks_ + 2);
}

TEST_F(CoreStrings, AssignmentGrowsWhenTooSmallAndShrinksWhenMoreThanTwiceTheNeed)
{
    struct Case {
        const wchar_t* before;
        size_t capacityAfter;
    } cases[] = {
        {L"0123456789", 3}, // 10 > 2 x 3: shrinks to 3
        {L"012345", 6},     // 6 = 2 x 3: keeps its buffer
        {L"0123", 4},       // 4 fits: keeps
        {L"01", 3},         // too small: grows
        {L"", 3},
    };
    const WString three(L"abc");
    for (const Case& c : cases) {
        WString target(c.before);
        const wchar_t* bufferBefore = target.c_str();
        target = three;
        EXPECT_EQ(target.capacity(), c.capacityAfter) << "before: " << wcslen(c.before);
        EXPECT_EQ(target.length(), 3u);
        EXPECT_EQ(std::wstring(target.c_str()), L"abc");
        // Holds for the lengths 6 and 4, where the buffer is kept. In the other cases the capacity
        // changes and bufferBefore may point to freed memory, so it is not compared.
        if (c.capacityAfter == wcslen(c.before)) {
            EXPECT_EQ(target.c_str(), bufferBefore);
        }
    }
}

TEST_F(CoreStrings, CopiesOwnTheirBuffersAndSelfAssignmentChangesNothing)
{
    WString a(L"text");
    WString b(a);
    EXPECT_NE(a.c_str(), b.c_str());
    const wchar_t* before = a.c_str();
    a = a;
    // The same buffer as before: self-assignment must not free the text it is about to copy.
    EXPECT_EQ(a.c_str(), before);
    EXPECT_EQ(std::wstring((a + WString(L"\\") + b).c_str()), L"text\\text");
    EXPECT_TRUE(WString(L"Stq.DLL").equalsIgnoreCase(WString(L"stq.dll")));
    EXPECT_FALSE(WString(L"stq.dl").equalsIgnoreCase(WString(L"stq.dll")));
    EXPECT_EQ(a[1], L'e');
}

TEST_F(CoreStrings, AllocationFailureThrowsBadAllocationAndLeavesTheTargetAsItWas)
{
    // Counts from here: 1 fails the very next allocation, 2 the one after it.
    QxVrkMemFailCall(1);
    try {
        String s("abc");
        FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
    WString target(L"ab");
    QxVrkMemFailCall(1);
    // The temporary on the right cannot be built, so the assignment never starts.
    EXPECT_THROW(target = WString(L"abcdefgh"), std::bad_alloc); // the copy fails
    QxVrkMemFailCall(2);
    // Built before the failure is armed again, so that the next throw comes from growing target
    // from 2 to 8 characters.
    const WString longer(L"abcdefgh");
    QxVrkMemFailCall(1);
    EXPECT_THROW(target = longer, std::bad_alloc); // the reallocation fails
    // The old buffer may be given up only once the new one exists; otherwise the text would be
    // lost here.
    EXPECT_EQ(std::wstring(target.c_str()), L"ab");
    EXPECT_EQ(target.length(), 2u);
}

TEST(CoreExceptions, TextsAndCodesOfEveryClass)
{
    // The temporaries bound to e live as long as the array does, and what() and code() are reached
    // through the base reference.
    struct Case {
        const exception::Exception& e;
        const char* what;
        int32_t code;
    } cases[] = {
        {exception::Exception(), "unspecified exception", -1},
        {exception::InvalidLocale(), "Invalid locale.", static_cast<int32_t>(0x8abc7024u)},
        {exception::LibraryNotLoaded(), "Failed to load library", static_cast<int32_t>(0x8abc7021u)},
        {OSException(), "Unknown error", 42},
        {OSException("disk", 5), "disk", 42},
        {WinError("denied", 5), "denied", static_cast<int32_t>(0x80070005u)},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.e.what(), c.what);
        EXPECT_EQ(c.e.code(), c.code) << c.what;
        // An exception built directly carries no source location; the failed look-up in the last
        // test does.
        EXPECT_EQ(c.e.line, 0);
        EXPECT_EQ(c.e.file, nullptr);
    }
    EXPECT_EQ(OSException().osError(), 0);
}

TEST(CoreExceptions, WindowsErrorsMapToCoreCodes)
{
    // Windows error, then core code. Several errors share a code: 2, 3 and 15 give 7. The errors
    // 1, 127 and 9999 give 42, the code a plain OSException has.
    const std::pair<int32_t, int32_t> table[] = {
        {0, 0}, {2, 7}, {3, 7}, {15, 7}, {4, 11}, {5, static_cast<int32_t>(0x80070005u)}, {6, 1}, {87, 1},
        {8, 2}, {14, 2}, {11, 23}, {16, 8}, {19, 8}, {32, 8}, {33, 8}, {20, 37}, {23, -508}, {38, 4},
        {39, 9}, {80, -98}, {1, 42}, {127, 42}, {9999, 42},
    };
    for (auto [error, code] : table)
        EXPECT_EQ(WinError("x", error).code(), code) << "error " << error;
}

TEST(CoreExceptions, SystemTextsLoseTheirLineEndAndFinalFullStop)
{
    // The text is cut at its first line end, then loses one final full stop, unless that stop is
    // all there is: ".\r\n" stays ".".
    const std::pair<const char*, const char*> table[] = {
        {"The system cannot find the file specified.\r\n", "The system cannot find the file specified"},
        {"No line end.", "No line end"},
        {".\r\n", "."},
        {"Ends here\r\nsecond line.", "Ends here"},
        {"", ""},
    };
    for (auto [text, stored] : table)
        EXPECT_STREQ(TrimSystemText(text).c_str(), stored) << text;

    SetLastError(ERROR_FILE_NOT_FOUND);
    // Built without arguments, it takes the thread's last error, so nothing may come between
    // SetLastError and this line.
    WinError fromSystem;
    EXPECT_EQ(fromSystem.osError(), 2);
    EXPECT_EQ(fromSystem.code(), 7);
    // The system's wording depends on its language, so the test checks that a text was found, not
    // which one.
    EXPECT_STRNE(fromSystem.what(), "Unknown error");
    EXPECT_EQ(std::strchr(fromSystem.what(), '\r'), nullptr);
}

TEST(CoreSharedLibrary, AHolderWithoutAModuleThrowsOrGivesNull)
{
    SharedLibrary none("no-such-library-here.dll");
    EXPECT_FALSE(none.isLoaded());
    // The second argument true asks for null in place of an exception.
    EXPECT_EQ(none.getProc("anything", true), nullptr);
    try {
        none.getProc("anything");
        FAIL() << "no exception";
    } catch (const WinError& e) {
        EXPECT_STREQ(e.what(), "library not loaded");
        // A fixed error number given with a fixed text, as no system call has failed at this
        // point.
        EXPECT_EQ(e.osError(), 9999);
    }
}

TEST(CoreSharedLibrary, AMissingEntryThrowsTheLookUpsErrorWithItsSourceLocation)
{
    SharedLibrary kernel("kernel32.dll");
    ASSERT_TRUE(kernel.isLoaded());
    EXPECT_NE(kernel.getProc("GetTickCount"), nullptr);
    EXPECT_EQ(kernel.getProc("NoSuchEntry", true), nullptr);
    try {
        kernel.getProc("NoSuchEntry");
        FAIL() << "no exception";
    } catch (const WinError& e) {
        // This is Windows error 127, which the mapping turns into 42.
        EXPECT_EQ(e.osError(), ERROR_PROC_NOT_FOUND);
        EXPECT_EQ(e.code(), 42);
        EXPECT_NE(e.line, 0);
        ASSERT_NE(e.file, nullptr);
        EXPECT_NE(std::strstr(e.file, "SharedLibrary"), nullptr);
    }
    SharedLibrary other;
    // The module changes holders: other has it now and kernel is left without one.
    other.swap(kernel);
    EXPECT_TRUE(other.isLoaded());
    EXPECT_FALSE(kernel.isLoaded());
}

} // namespace
