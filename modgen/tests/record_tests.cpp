// The records' construction, destruction and assignment, watched through
// the library's own calls of the delete operator.
#include "import_hook.h"
#include "zwmodgen.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Blocks freed by the library, in order. It is global because the replacement is a plain function
// and has no object to keep state in.
std::vector<void*> freedByLibrary;
void (*realDelete)(void*) = nullptr;

// Logs the block and then really frees it. Only the library's import slot is redirected, so
// deletes made by this test program, including the vector's own, neither appear in the log nor
// recurse into this function.
void CountingDelete(void* block)
{
    freedByLibrary.push_back(block);
    realDelete(block);
}

// Records every block that zwmodgen.dll frees while the fixture lives.
class RecordTest : public ::testing::Test {
protected:
    // _ZdlPv is operator delete(void*), the form that FreeOwned calls; a sized delete has another
    // name and would pass unseen. realDelete must be set before the library frees anything, since
    // CountingDelete calls it unchecked.
    void SetUp() override
    {
        hook_ = std::make_unique<ImportHook>(GetModuleHandleA("zwmodgen.dll"), "_ZdlPv",
                                             reinterpret_cast<void*>(&CountingDelete));
        ASSERT_TRUE(hook_->Installed());
        realDelete = reinterpret_cast<void (*)(void*)>(hook_->Original());
        freedByLibrary.clear();
    }
    // Runs after the test body's locals are destroyed, so their deletes still go through the hook.
    void TearDown() override { hook_.reset(); }

    // Allocated here and freed by the library, which works only because both use one runtime and
    // one heap.
    static void* Block() { return ::operator new(8); }
    static std::vector<void*> Freed() { return freedByLibrary; }

private:
    std::unique_ptr<ImportHook> hook_;
};

// Gives the record as 32-bit words. With 4-byte fields and no padding, the index of a word is the
// number of the field.
template <typename Record>
std::vector<uint32_t> Words(const Record& record)
{
    std::vector<uint32_t> words(sizeof(Record) / 4);
    std::memcpy(words.data(), &record, sizeof(Record));
    return words;
}

// Constructs the record over a block full of 0xCD, checks that every field
// became 0, and destroys it.
template <typename Record>
void ExpectZeroedAndFreeingNothing(size_t words)
{
    // Holds only with 4-byte pointers: 16 words make 64 bytes for VPortData.
    EXPECT_EQ(sizeof(Record), words * 4);
    alignas(Record) unsigned char storage[sizeof(Record)];
    std::memset(storage, 0xCD, sizeof storage);
    Record* record = new (storage) Record;
    EXPECT_EQ(Words(*record), std::vector<uint32_t>(words, 0));
    // The storage is a local array, so the destructor is called directly and no delete follows.
    record->~Record();
    EXPECT_TRUE(freedByLibrary.empty());
}

TEST_F(RecordTest, DefaultRecordsAreZeroAndFreeNothing)
{
    ExpectZeroedAndFreeingNothing<VPortData>(16);
    ExpectZeroedAndFreeingNothing<VFrameData>(6);
    ExpectZeroedAndFreeingNothing<VGenericData>(4);
}

// A port record whose every field holds a block of its own; only the owned
// ones may be freed. Gives the blocks by field number.
std::array<void*, 16> FillPort(VPortData& port, std::array<void*, 16> blocks)
{
    // Value fields get real block addresses too, so that a record that freed one of them by
    // mistake would show it in the log.
    auto value = [&](int i) { return reinterpret_cast<std::intptr_t>(blocks[i]); };
    port.field0 = value(0);
    port.field1 = blocks[1];
    port.field2 = blocks[2];
    port.field3 = value(3);
    port.field4 = value(4);
    port.field5 = value(5);
    port.field6 = value(6);
    port.field7 = value(7);
    port.field8 = value(8);
    port.field9 = value(9);
    port.field10 = value(10);
    port.field11 = blocks[11];
    port.field12 = blocks[12];
    port.field13 = blocks[13];
    port.field14 = blocks[14];
    port.field15 = blocks[15];
    return blocks;
}

std::array<void*, 16> NewBlocks()
{
    std::array<void*, 16> blocks;
    for (void*& b : blocks)
        b = ::operator new(8);
    return blocks;
}

// Releases the blocks that a record must not free. Each block has to be freed exactly once, by the
// library or here.
void FreeBlocks(const std::array<void*, 16>& blocks, std::initializer_list<int> fields)
{
    for (int i : fields)
        ::operator delete(blocks[i]);
}

// Together with the seven owned fields 1, 2 and 11 to 15 these make up all sixteen.
const std::initializer_list<int> kPortValueFields = {0, 3, 4, 5, 6, 7, 8, 9, 10};

// Fixes the order as well as the set: field 15 goes first, then 1, 2 and 11 to 14.
TEST_F(RecordTest, PortRecordFreesItsOwnedBlocksOnceInOrder)
{
    auto* port = new VPortData;
    const auto b = FillPort(*port, NewBlocks());
    delete port;
    EXPECT_EQ(Freed(), (std::vector<void*>{b[15], b[1], b[2], b[11], b[12], b[13], b[14]}));
    FreeBlocks(b, kPortValueFields);
}

// Setting a field to null takes its block away from the record, so the test frees blocks 2, 13 and
// 15 itself.
TEST_F(RecordTest, PortRecordSkipsNullBlocks)
{
    auto* port = new VPortData;
    const auto b = FillPort(*port, NewBlocks());
    port->field2 = nullptr;
    port->field13 = nullptr;
    port->field15 = nullptr;
    delete port;
    EXPECT_EQ(Freed(), (std::vector<void*>{b[1], b[11], b[12], b[14]}));
    FreeBlocks(b, kPortValueFields);
    FreeBlocks(b, {2, 13, 15});
}

TEST_F(RecordTest, GenericRecordFreesItsFirstThreeFields)
{
    auto* generic = new VGenericData;
    void* b0 = Block();
    void* b1 = Block();
    void* b2 = Block();
    void* notOwned = Block();
    generic->field0 = b0;
    generic->field1 = b1;
    generic->field2 = b2;
    generic->field3 = reinterpret_cast<std::intptr_t>(notOwned);
    delete generic;
    EXPECT_EQ(Freed(), (std::vector<void*>{b0, b1, b2}));
    ::operator delete(notOwned);

    freedByLibrary.clear();
    generic = new VGenericData;
    // b1 is given the new block as well, so that the log can be compared with it; fields 0 and 2
    // stay null and are skipped.
    generic->field1 = b1 = Block();
    delete generic;
    EXPECT_EQ(Freed(), (std::vector<void*>{b1}));
}

TEST_F(RecordTest, FrameRecordOwnsNothingAndAssignsAllSixFields)
{
    std::vector<void*> blocks;
    VFrameData source;
    for (std::intptr_t* field : {&source.field0, &source.field1, &source.field2, &source.field3,
                                 &source.field4, &source.field5}) {
        blocks.push_back(Block());
        *field = reinterpret_cast<std::intptr_t>(blocks.back());
    }
    {
        // The inner scope ends the target's life before the log is checked. Source and target hold
        // the same six addresses, and neither may free them.
        VFrameData target;
        EXPECT_EQ(&(target = source), &target);
        EXPECT_EQ(Words(target), Words(source));
    }
    EXPECT_TRUE(Freed().empty());
    for (void* b : blocks)
        ::operator delete(b);
}

// Follows the blocks through assignment, destruction of the source and destruction of the target;
// the log is cleared after the first step so that the later ones can be told apart.
TEST_F(RecordTest, PortAssignmentMovesTheOwnedBlocks)
{
    VPortData target;
    const auto old = FillPort(target, NewBlocks());
    {
        VPortData source;
        const auto b = FillPort(source, NewBlocks());
        // Taken before the assignment, which sets the source's owned fields to null.
        const std::vector<uint32_t> sourceWords = Words(source);

        EXPECT_EQ(&(target = source), &target);
        EXPECT_EQ(Words(target), sourceWords);
        // The target's former blocks are freed; the source keeps its values only.
        EXPECT_EQ(Freed(), (std::vector<void*>{old[15], old[1], old[2], old[11], old[12], old[13], old[14]}));
        std::vector<uint32_t> valuesOnly = sourceWords;
        for (int owned : {1, 2, 11, 12, 13, 14, 15})
            valuesOnly[owned] = 0;
        EXPECT_EQ(Words(source), valuesOnly);

        freedByLibrary.clear();
        FreeBlocks(b, kPortValueFields);
        FreeBlocks(old, kPortValueFields);
        // Leaving the scope destroys the source: nothing of its own to free.
    }
    EXPECT_TRUE(Freed().empty());
    // Read before the destructor runs and listed in the order of freeing, field 15 first.
    const std::vector<void*> targetBlocks = {reinterpret_cast<void*>(target.field15), target.field1, target.field2,
                                             target.field11, target.field12, target.field13, target.field14};
    target.~VPortData();
    EXPECT_EQ(Freed(), targetBlocks);
    // Without a live object here, the destructor at the end of the scope would run on one already
    // destroyed. The new record is all zero and frees nothing.
    new (&target) VPortData; // its destructor runs again at the end of the test
}

// TakeOver returns at once when both sides are the same object; otherwise it would free the blocks
// and then set the fields to null. The owned blocks are left to the destructors, so the test frees
// only the value fields' blocks.
TEST_F(RecordTest, SelfAssignmentKeepsEverything)
{
    VPortData port;
    const auto b = FillPort(port, NewBlocks());
    const std::vector<uint32_t> before = Words(port);
    VPortData& self = port;
    port = self;
    EXPECT_EQ(Words(port), before);
    EXPECT_TRUE(Freed().empty());

    VGenericData generic;
    generic.field0 = Block();
    VGenericData& selfGeneric = generic;
    generic = selfGeneric;
    EXPECT_NE(generic.field0, nullptr);
    EXPECT_TRUE(Freed().empty());
    FreeBlocks(b, kPortValueFields);
}

// The source's field1 is null, and that null must replace the target's old block after it is
// freed. The plain value -5 is copied and also stays in the source, where its word reads
// 0xFFFFFFFB.
TEST_F(RecordTest, GenericAssignmentMovesTheOwnedBlocks)
{
    VGenericData target;
    void* old = Block();
    target.field1 = old;
    target.field3 = 77;
    void* b0 = Block();
    void* b2 = Block();
    {
        VGenericData source;
        source.field0 = b0;
        source.field2 = b2;
        source.field3 = -5;
        target = source;
        EXPECT_EQ(Freed(), (std::vector<void*>{old}));
        EXPECT_EQ(target.field0, b0);
        EXPECT_EQ(target.field1, nullptr);
        EXPECT_EQ(target.field2, b2);
        EXPECT_EQ(target.field3, -5);
        EXPECT_EQ(Words(source), (std::vector<uint32_t>{0, 0, 0, static_cast<uint32_t>(-5)}));
        freedByLibrary.clear();
    }
    EXPECT_TRUE(Freed().empty());
    target.~VGenericData();
    EXPECT_EQ(Freed(), (std::vector<void*>{b0, b2}));
    new (&target) VGenericData;
}

} // namespace
