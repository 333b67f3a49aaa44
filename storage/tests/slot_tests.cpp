// Every operation that the library calls, reached in the storage-interface
// double by a raw call through its slot number. The table below states the
// slots as the storage interface numbers them, independently of the shared
// header: a numbering slip in the header shows as the wrong operation.
#include "String.h"
#include "storage_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Calls the operation at a slot number with raw 32-bit arguments, bypassing the shared header.
// popsFloat is set for operations that return a floating value, and resultMemory is given for
// results that are written to memory.
extern "C" uint64_t RawSlotCall(void* object, int32_t slot, const uint32_t* args, int32_t count, int32_t popsFloat,
                                void* resultMemory);

namespace {

// How an operation hands back its result, which decides the last two arguments of the raw call:
// Float sets popsFloat, Text passes a buffer, Plain does neither.
enum Result { Plain, Text, Float };

// One row of the table: the kind of object to make, the slot to call on it, and the name the
// double must log for that call.
struct Slot {
    const char* kind;
    int32_t slot;
    const char* operation;
    // Rows that name no result kind are called as Plain, so an operation returning a float or a
    // text must say so.
    Result result = Plain;
};

// Within a kind the slots ascend, with gaps where nothing is listed. They do not follow the type
// codes: ExtendedObject has setType5 at 20 but setType1 at 24, so a new row cannot be found by
// counting codes. The getters of Value lie five apart, from 7 to 62. Slots 0 to 2 are listed for
// Environment alone; the test's closing release uses slot 2 on every kind.
const Slot kSlots[] = {
    {"Environment", 0, "Environment.query"}, {"Environment", 1, "Environment.addRef"},
    {"Environment", 2, "Environment.release"}, {"Environment", 6, "Environment.configuration"},
    {"Environment", 7, "Environment.createStore"}, {"Environment", 11, "Environment.openStore"},

    {"Store", 4, "Store.location", Text}, {"Store", 5, "Store.storeType", Text}, {"Store", 11, "Store.commit"},
    {"Store", 13, "Store.createObject"}, {"Store", 16, "Store.objectFromKey"}, {"Store", 17, "Store.schema"},

    {"ExtendedObject", 3, "ExtendedObject.value"}, {"ExtendedObject", 5, "ExtendedObject.byteOf"},
    {"ExtendedObject", 12, "ExtendedObject.addProperty"}, {"ExtendedObject", 15, "ExtendedObject.text", Text},
    {"ExtendedObject", 18, "ExtendedObject.instances"}, {"ExtendedObject", 20, "ExtendedObject.setType5"},
    {"ExtendedObject", 21, "ExtendedObject.setType6"}, {"ExtendedObject", 22, "ExtendedObject.setType7"},
    {"ExtendedObject", 23, "ExtendedObject.setType8"}, {"ExtendedObject", 24, "ExtendedObject.setType1"},
    {"ExtendedObject", 25, "ExtendedObject.setType2"}, {"ExtendedObject", 26, "ExtendedObject.setType3"},
    {"ExtendedObject", 27, "ExtendedObject.setType4"}, {"ExtendedObject", 28, "ExtendedObject.setType9"},
    {"ExtendedObject", 29, "ExtendedObject.setType10"}, {"ExtendedObject", 30, "ExtendedObject.setText"},
    {"ExtendedObject", 31, "ExtendedObject.setType30"}, {"ExtendedObject", 33, "ExtendedObject.setReferences"},

    {"Object", 3, "Object.key", Text}, {"Object", 5, "Object.arrayProperty"}, {"Object", 6, "Object.createChild"},
    {"Object", 7, "Object.createChildOfType"}, {"Object", 8, "Object.deleteChild"},
    {"Object", 9, "Object.deleteObject"}, {"Object", 14, "Object.store"},

    {"Schema", 3, "Schema.types"}, {"Schema", 4, "Schema.typeByName"}, {"Schema", 5, "Schema.typeOf"},

    {"Type", 3, "Type.name", Text}, {"Type", 4, "Type.propertyNames"}, {"Type", 5, "Type.base"},
    {"Type", 8, "Type.attribute", Text}, {"Type", 9, "Type.typeCode"}, {"Type", 10, "Type.referencedType"},
    {"Type", 11, "Type.allowedTexts"}, {"Type", 13, "Type.definition"}, {"Type", 14, "Type.hasProperty"},

    {"Definition", 5, "Definition.typeCode"}, {"Definition", 6, "Definition.values"},

    {"Value", 3, "Value.isScalar"}, {"Value", 5, "Value.typeCode"}, {"Value", 7, "Value.getType5"},
    {"Value", 12, "Value.getType6"}, {"Value", 17, "Value.getType7"}, {"Value", 22, "Value.getType8"},
    {"Value", 27, "Value.getType1"}, {"Value", 32, "Value.getType2"}, {"Value", 37, "Value.getType3"},
    {"Value", 42, "Value.getType4"}, {"Value", 47, "Value.getType9", Float},
    {"Value", 52, "Value.getType10", Float}, {"Value", 57, "Value.getText", Text},
    {"Value", 62, "Value.getType30", Text},

    {"ValueContainer", 3, "ValueContainer.count"}, {"ValueContainer", 9, "ValueContainer.copyType5"},
    {"ValueContainer", 11, "ValueContainer.fillType5"}, {"ValueContainer", 16, "ValueContainer.fillType6"},
    {"ValueContainer", 21, "ValueContainer.fillType7"}, {"ValueContainer", 31, "ValueContainer.fillType1"},
    {"ValueContainer", 34, "ValueContainer.copyType2"}, {"ValueContainer", 36, "ValueContainer.fillType2"},
    {"ValueContainer", 39, "ValueContainer.copyType3"}, {"ValueContainer", 41, "ValueContainer.fillType3"},
    {"ValueContainer", 49, "ValueContainer.copyType9"}, {"ValueContainer", 51, "ValueContainer.fillType9"},
    {"ValueContainer", 54, "ValueContainer.copyType10"}, {"ValueContainer", 56, "ValueContainer.fillType10"},
    {"ValueContainer", 58, "ValueContainer.texts"}, {"ValueContainer", 61, "ValueContainer.fillTexts"},
    {"ValueContainer", 64, "ValueContainer.copyType30"}, {"ValueContainer", 66, "ValueContainer.fillType30"},

    {"ArrayProperty", 4, "ArrayProperty.count"}, {"ArrayProperty", 5, "ArrayProperty.elementType"},
    {"ArrayProperty", 6, "ArrayProperty.setElementType"}, {"ArrayProperty", 10, "ArrayProperty.append"},
    {"ArrayProperty", 11, "ArrayProperty.elements"}, {"ArrayProperty", 12, "ArrayProperty.insert"},

    {"InstList", 3, "InstList.count"}, {"InstList", 5, "InstList.item"}, {"InstList", 6, "InstList.inserted"},
    {"InstList", 8, "InstList.insert"},
};

// Gives the last line without its newline; the log must end with one, as the final character is
// cut off. For "A\nB\n" end is 3, the search from 2 finds the newline at 1, and one character from
// 2 gives "B".
std::string LastLine(const std::string& log)
{
    size_t end = log.empty() ? 0 : log.size() - 1;
    // Starts before the closing newline, which would otherwise be found itself. A log of a single
    // line finds nothing, and the text then starts at 0.
    size_t start = log.rfind('\n', end ? end - 1 : 0);
    return log.substr(start == std::string::npos || end == 0 ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// Makes a fresh object for each row, calls its slot and compares the logged name with the table.
// The object and block balances at the end show that no probe left anything behind.
TEST(StorageInterfaceSlots, EveryOperationAnswersAtItsNumber)
{
    HMODULE module = LoadLibraryA(storagetest::BinPath("stq\\stq.dll").c_str());
    ASSERT_NE(module, nullptr);
    StqDouble stq(module);
    stq.Reset();
    // Both balances are taken once for the whole table, so a leak in any row shows after the loop.
    const int32_t live = stq.LiveObjects();
    const int32_t blocks = QxVrkMemLiveBlocks();
    for (const Slot& s : kSlots) {
        void* object = stq.New(s.kind);
        ASSERT_NE(object, nullptr) << s.kind;
        // The arguments are all zero, so the operation may only be logged and not carried out.
        // This matters for addRef and release too: the object must still have exactly its one
        // reference when it is released below.
        stq.DryRun(true);
        // Without this, a call that logged nothing would be compared with a line left from
        // earlier.
        stq.ClearLog();
        // Raw memory, aligned for whatever the operation builds in it. No destructor runs by
        // itself, so a text has to be destroyed by hand.
        alignas(8) uint8_t result[32] = {};
        // Enough arguments for every operation; a text or record result
        // returned through memory goes to `result`.
        uint32_t args[8] = {};
        RawSlotCall(object, s.slot, args, 6, s.result == Float ? 1 : 0, s.result == Text ? result : nullptr);
        // Switched off before the release at the end of the loop, which has to free the object for
        // real.
        stq.DryRun(false);
        EXPECT_EQ(LastLine(stq.CallLog()), s.operation) << s.kind << " slot " << s.slot;
        // Value.getType30 also returns through memory and is therefore marked Text, but what it
        // leaves there is no WString, so the destructor must not run on it.
        if (s.result == Text && std::strstr(s.operation, "getType30") == nullptr)
            reinterpret_cast<vrk::WString*>(result)->~WString();
        // Release through the real slot 2.
        RawSlotCall(object, 2, args, 0, 0, nullptr);
    }
    // Asked before the module is freed, because the double that answers lives in it.
    EXPECT_EQ(stq.LiveObjects(), live);
    EXPECT_EQ(QxVrkMemLiveBlocks(), blocks);
    FreeLibrary(module);
}

} // namespace
