// Every storage-interface code that an export maps, thrown by the double at
// the operation concerned: the export's exact result and error text.
#include "store_fixture.h"

using namespace storagetest;

namespace {

// Puts the storage exports through a table of failures: a row picks an export, the operation at
// which the double throws and the code thrown, and gives the return value and error text expected
// from it. Exercise prepares objects, arms the throw, makes the call selected by this enum, closes
// what it opened and returns the result. The test below walks the table over one shared storage,
// so a row must leave that storage usable for the next. The error text handle is shared as well
// and is overwritten before a row runs. A new enumerator needs a case in Exercise and rows in the
// table.
enum Call {
    GetProperty, SetProperty, GetArray, SetArray, GetRef, SetRef, CreateChild, Del, DelChild, Connect, Disconnect,
    Commit, Query, CreateObject, FromKey, ObjectTypes, PropertyTypes, StorageText, StoreTypes, ObjectKey, CloseObject,
};

// One expected translation of a code. The result depends on the export as well as on the code:
// -1302 gives -2500 from GetProperty but -2561 from SetProperty and Commit, so the code alone
// can't serve as the key.
struct Row {
    Call call;
    // Rows for one export may name different stages of its work. The GetArray rows throw at the
    // look-up, the count, the elements, the element type and the copying, so the mapping is
    // checked along the whole path and not just at its first step.
    const char* operation; // where the double throws
    int32_t code;
    // Compared exactly, sign included: -501 becomes the positive 2552 in the three getters, while
    // the other rows expect negative numbers.
    int32_t result;
    // Texts don't identify an export: CreateObject rows expect "Storage query", the same as Query
    // rows.
    const char* text; // the error text; null: the export has none
};

// Rows are grouped by export. Each group starts with -4112 and -1304, which give -2556 everywhere,
// and ends with a code that gives -2500. Check a code against its own group before changing it:
// -1500 is -2550 for GetProperty, -2557 for Query and -2500 for Commit.
const Row kRows[] = {
    {GetProperty, "ExtendedObject.value", -4112, -2556, "Get property"},
    {GetProperty, "ExtendedObject.value", -1304, -2556, "Get property"},
    {GetProperty, "ExtendedObject.value", -4110, -2550, "Get property"},
    {GetProperty, "ExtendedObject.value", -4108, -2550, "Get property"},
    {GetProperty, "ExtendedObject.value", -1500, -2550, "Get property"},
    {GetProperty, "ExtendedObject.value", -1601, -2563, "Get property"},
    {GetProperty, "ExtendedObject.value", -1100, -2562, "Get property"},
    {GetProperty, "ExtendedObject.value", -501, 2552, "Get property"},
    {GetProperty, "ExtendedObject.value", -1302, -2500, "Get property"},

    {SetProperty, "ExtendedObject.setType3", -4112, -2556, "Set property (prim)"},
    {SetProperty, "ExtendedObject.setType3", -1304, -2556, "Set property (prim)"},
    {SetProperty, "ExtendedObject.setType3", -4110, -2550, "Set property (prim)"},
    {SetProperty, "ExtendedObject.setType3", -4108, -2550, "Set property (prim)"},
    {SetProperty, "ExtendedObject.setType3", -1803, -2550, "Set property (prim)"},
    {SetProperty, "ExtendedObject.setType3", -1601, -2550, "Set property (prim)"},
    {SetProperty, "ExtendedObject.setType3", -1500, -2550, "Set property (prim)"},
    {SetProperty, "ExtendedObject.setType3", -1302, -2561, "Set property (prim)"},
    {SetProperty, "ExtendedObject.setType3", -1002, -2551, "Set property (prim)"},
    {SetProperty, "Schema.typeOf", -1100, -2500, "Set property (prim)"},

    {GetArray, "Object.arrayProperty", -4112, -2556, "Get property"},
    {GetArray, "Object.arrayProperty", -1304, -2556, "Get property"},
    {GetArray, "ArrayProperty.count", -4110, -2550, "Get property"},
    {GetArray, "ArrayProperty.elements", -4108, -2550, "Get property"},
    {GetArray, "ArrayProperty.elements", -1500, -2550, "Get property"},
    {GetArray, "ArrayProperty.setElementType", -2105, -2565, "Get property"},
    {GetArray, "Object.arrayProperty", -1601, -2563, "Get property"},
    {GetArray, "Object.arrayProperty", -1100, -2562, "Get property"},
    {GetArray, "ValueContainer.copyType3", -501, 2552, "Get property"},
    {GetArray, "Object.arrayProperty", -1302, -2500, "Get property"},

    {SetArray, "ArrayProperty.insert", -4112, -2556, "Set property (array)"},
    {SetArray, "ArrayProperty.insert", -1304, -2556, "Set property (array)"},
    {SetArray, "ArrayProperty.insert", -4108, -2550, "Set property (array)"},
    {SetArray, "Object.arrayProperty", -1601, -2550, "Set property (array)"},
    {SetArray, "ValueContainer.fillType3", -1302, -2561, "Set property (array)"},
    {SetArray, "ArrayProperty.insert", -4110, -2500, "Set property (array)"},

    {GetRef, "ExtendedObject.instances", -4112, -2556, "Get property (ref)"},
    {GetRef, "ExtendedObject.instances", -1304, -2556, "Get property (ref)"},
    {GetRef, "ExtendedObject.instances", -4110, -2550, "Get property (ref)"},
    {GetRef, "ExtendedObject.instances", -4108, -2550, "Get property (ref)"},
    {GetRef, "InstList.count", -1500, -2550, "Get property (ref)"},
    {GetRef, "ExtendedObject.instances", -1601, -2563, "Get property (ref)"},
    {GetRef, "ExtendedObject.instances", -1100, -2562, "Get property (ref)"},
    {GetRef, "InstList.item", -501, 2552, "Get property (ref)"},
    {GetRef, "ExtendedObject.instances", -1302, -2500, "Get property (ref)"},

    {SetRef, "ExtendedObject.setReferences", -4112, -2556, "Set property (ref)"},
    {SetRef, "ExtendedObject.setReferences", -1304, -2556, "Set property (ref)"},
    {SetRef, "ExtendedObject.setReferences", -4110, -2550, "Set property (ref)"},
    {SetRef, "ExtendedObject.setReferences", -4108, -2550, "Set property (ref)"},
    {SetRef, "ExtendedObject.setReferences", -1803, -2550, "Set property (ref)"},
    {SetRef, "InstList.insert", -1601, -2550, "Set property (ref)"},
    {SetRef, "ExtendedObject.setReferences", -1302, -2561, "Set property (ref)"},
    {SetRef, "ExtendedObject.setReferences", -1500, -2500, "Set property (ref)"},

    {CreateChild, "Object.createChild", -4112, -2556, "Create child object"},
    {CreateChild, "Object.createChild", -1304, -2556, "Create child object"},
    {CreateChild, "Object.createChild", -1302, -2561, "Create child object"},
    {CreateChild, "Object.createChild", -1601, -2500, "Create child object"},
    {Del, "Object.deleteObject", -4112, -2556, "DeleteObject"},
    {Del, "Object.deleteObject", -1304, -2556, "DeleteObject"},
    {Del, "Object.deleteObject", -1302, -2561, "DeleteObject"},
    {Del, "Object.deleteObject", -1601, -2500, "DeleteObject"},
    {DelChild, "Object.deleteChild", -4112, -2556, "DeleteChildObject"},
    {DelChild, "Object.deleteChild", -1304, -2556, "DeleteChildObject"},
    {DelChild, "Object.deleteChild", -1302, -2561, "DeleteChildObject"},
    {DelChild, "Object.deleteChild", -1100, -2500, "DeleteChildObject"},

    {Connect, "Environment.createStore", -4112, -2556, "Connect data storage"},
    {Connect, "Environment.createStore", -1304, -2556, "Connect data storage"},
    {Connect, "Environment.createStore", -4104, -2558, "Connect data storage"},
    {Connect, "Environment.createStore", -1906, -2564, "Connect data storage"},
    {Connect, "Environment.createStore", -1500, -2500, "Connect data storage"},
    {Disconnect, "Store.release", -4112, -2556, "Disconnect data storage"},
    {Disconnect, "Store.release", -1304, -2556, "Disconnect data storage"},
    {Disconnect, "Store.release", -1500, -2500, "Disconnect data storage"},
    {Commit, "Store.commit", -4112, -2556, "Flush to disk"},
    {Commit, "Store.commit", -1304, -2556, "Flush to disk"},
    {Commit, "Store.commit", -1402, -2570, "Flush to disk"},
    {Commit, "Store.commit", -1302, -2561, "Flush to disk"},
    {Commit, "Store.commit", -1500, -2500, "Flush to disk"},

    {Query, "ExtendedObject.instances", -4112, -2556, "Storage query"},
    {Query, "ExtendedObject.instances", -1304, -2556, "Storage query"},
    {Query, "ExtendedObject.instances", -1500, -2557, "Storage query"},
    {Query, "ExtendedObject.instances", -4108, -2550, "Storage query"},
    {Query, "ExtendedObject.instances", -1601, -2500, "Storage query"},
    {CreateObject, "Store.createObject", -4112, -2556, "Storage query"},
    {CreateObject, "Store.createObject", -1304, -2556, "Storage query"},
    {CreateObject, "Store.createObject", -1302, -2561, "Storage query"},
    {CreateObject, "Store.createObject", -1303, -2500, "Storage query"},
    {FromKey, "Store.objectFromKey", -4112, -2556, "ID to refnum"},
    {FromKey, "Store.objectFromKey", -1304, -2556, "ID to refnum"},
    {FromKey, "Store.objectFromKey", -1303, -2569, "ID to refnum"},
    {FromKey, "Store.objectFromKey", -1302, -2500, "ID to refnum"},
    {ObjectTypes, "Store.schema", -4112, -2556, "Get object types"},
    {ObjectTypes, "Schema.types", -1304, -2556, "Get object types"},
    {ObjectTypes, "Type.name", -1302, -2500, "Get object types"},
    {PropertyTypes, "Schema.typeByName", -4112, -2556, "List properties"},
    {PropertyTypes, "Type.definition", -1304, -2556, "List properties"},
    {PropertyTypes, "Type.allowedTexts", -1601, -2500, "List properties"},

    {StorageText, "Store.location", -4112, -2556, nullptr},
    {StorageText, "Store.location", -1304, -2556, nullptr},
    {StorageText, "Store.location", -1500, -2500, nullptr},
    {StoreTypes, "Environment.configuration", -4112, -2556, nullptr},
    {StoreTypes, "ExtendedObject.byteOf", -1304, -2556, nullptr},
    {StoreTypes, "InstList.item", -1500, -2500, nullptr},
    {ObjectKey, "Object.key", -4112, -2556, nullptr},
    {ObjectKey, "Object.key", -1304, -2556, nullptr},
    {ObjectKey, "Object.key", -1302, -2500, nullptr},
    {CloseObject, "InstList.release", -4112, -2556, nullptr},
    {CloseObject, "InstList.release", -1304, -2556, nullptr},
    {CloseObject, "InstList.release", -1500, -2500, nullptr},
};

class ErrorMapping : public StoreTest {
protected:
    // Runs the export on fresh objects of the storage; its result.
    int32_t Exercise(const Row& row, Refnum storage)
    {
        // Two objects are needed: a carries the child, the link and the series, while b is the
        // link's target and the object that Del and CloseObject act on. Refnums start as null so
        // that the closing loop can pass over those a row never got.
        Refnum a = NewObject(storage), b = NewObject(storage), made = nullptr, fresh = nullptr;
        // Filled by the preparation, unlike made, which is left to the row's own call. DelChild
        // can therefore name an existing child while CreateChild asks for another one.
        Refnum child = nullptr;
        // The preparation goes through exports that rows test too. It is checked for 0 so that a
        // broken setup shows up as such and isn't mistaken for a wrong mapping.
        EXPECT_EQ(X().DataObjCreateChild(a, Str("parts"), &child, Str(""), ErrOut()), 0);
        // Serves twice: it sets the link here, and a SetRef row passes the same array again. The
        // link also gives GetRef rows an instance to fetch, which the row throwing at
        // InstList.item relies on.
        HostHandle targets = ArrayOf({static_cast<HostHandle>(b)});
        EXPECT_EQ(X().DataObjSetRef(a, Str("link"), &targets, ErrOut()), 0);
        int32_t n = 0;
        // Gives the GetArray rows contents to read, as one of them throws as late as
        // ValueContainer.copyType3.
        EXPECT_EQ(X().DataObjSetArray(a, Str("series"), 3, Run({0, 0, 0, 1, 1, 0, 0, 0}), nullptr, 2, &n,
                                      ErrOut()),
                  0);
        // Null at first, so an export that fails without touching it leaves null for the helpers
        // and not a stray pointer.
        HostHandle out = nullptr;
        // Matches the 3 under which the series was stored, and the type 3 operations that the
        // table names.
        int32_t type = 3;
        uint32_t start = 0, count = 0;
        // Armed after the preparation, which itself runs DataObjCreateChild, DataObjSetRef and
        // DataObjSetArray. Their operations appear in the table, so a throw armed earlier could go
        // off in the setup and miss the call under test.
        Stq().ThrowAt(nullptr, row.operation, 1, row.code);
        int32_t r = 0;
        // The result is stored in r straight from the call under test. What the call handed out is
        // passed on at once: property values to OwnArray, the results of DataObjGetRef and
        // StorageQuery to CloseArray, type lists and texts to OwnHandle.
        switch (row.call) {
        case GetProperty: r = X().DataObjGetProperty(a, Str("l3"), &type, &out, ErrOut()); OwnArray(out); break;
        case SetProperty:
            r = X().DataObjSetProperty(a, Str("l3"), Value({1, 0, 0, 0}), 0, 0, ErrOut());
            break;
        case GetArray:
            r = X().DataObjGetArray(a, Str("series"), &type, &out, &start, &count, ErrOut());
            OwnArray(out);
            break;
        case SetArray:
            // Passes 3 where the preparation passed 2, with a different run, so the call doesn't
            // just repeat the write already made.
            r = X().DataObjSetArray(a, Str("series"), 3, Run({0, 0, 0, 1, 2, 0, 0, 0}), nullptr, 3, &n,
                                    ErrOut());
            break;
        case GetRef: r = X().DataObjGetRef(a, Str("link"), &out, ErrOut()); CloseArray(out); break;
        case SetRef: r = X().DataObjSetRef(a, Str("link"), &targets, ErrOut()); break;
        case CreateChild: r = X().DataObjCreateChild(a, Str("parts"), &made, Str(""), ErrOut()); break;
        // b stays set, so the loop below still closes its refnum: deleting the object isn't
        // treated as closing the refnum.
        case Del: r = X().DataObjDel(b, ErrOut()); break;
        case DelChild: r = X().DataObjDelChild(a, child, Str("parts"), ErrOut()); break;
        case Connect:
            // StorageConnect works on a storage refnum that is already open, so the row makes its
            // own and leaves the shared storage connected.
            X().OpenStorage(0, &fresh);
            r = X().StorageConnect(fresh, Str("new"), Str("memory"), 0, 1, ErrOut());
            break;
        case Disconnect: {
            // Connects with the throw already armed, which works as long as connecting doesn't
            // reach Store.release. A second storage is used because later rows still need the
            // shared one connected.
            Refnum other = Connected("other", 0);
            r = X().StorageDisconnect(other, ErrOut());
            // Disconnecting doesn't close the refnum, so it is handed to the common clean-up
            // below.
            fresh = other;
            break;
        }
        case Commit: r = X().StorageCommitTransaction(storage, ErrOut()); break;
        case Query: r = X().StorageQuery(storage, Str(""), &out, ErrOut()); CloseArray(out); break;
        case CreateObject: r = X().StorageCreateObject(storage, Str("Sample"), &made, ErrOut()); break;
        case FromKey: r = X().StorageGetObjectFromKey(storage, Str("K1"), &made, ErrOut()); break;
        case ObjectTypes: r = X().StorageGetObjectTypes(storage, &out, ErrOut()); OwnHandle(out); break;
        case PropertyTypes: r = X().StorageGetPropertyTypes(storage, Str("Sample"), &out, ErrOut()); OwnHandle(out); break;
        case StorageText: r = X().GetStorageProps(storage, 0, 1, &out); OwnHandle(out); break;
        case StoreTypes: r = X().GetStorageProps(storage, 0, 5, &out); break;
        case ObjectKey: r = X().GetDataObj(a, 0, 0x11, &out); OwnHandle(out); break;
        // The close is itself the call under test, and its refnum counts as used up even when an
        // error comes back. Clearing b keeps the loop below from closing it twice.
        case CloseObject: r = X().CloseDataObj(b); b = nullptr; break;
        }
        // Runs once r is stored, so the results of these closes can't alter the row's outcome.
        // Closing made matters when a create call succeeds against expectation, since the object
        // would otherwise stay open into the next row.
        for (Refnum x : {a, b, made, child})
            if (x)
                X().CloseDataObj(x);
        if (fresh)
            X().CloseStorage(fresh);
        return r;
    }
};

// Uses EXPECT checks throughout, so a wrong row is reported without hiding the rows after it.
TEST_F(ErrorMapping, EveryMappedCodeAtItsOperation)
{
    Refnum storage = Connected("lab");
    // Connects "other" once before the rows run. The Disconnect rows connect to the same name with
    // an explicit 0 where this call takes the default, so the two names have to stay equal.
    Refnum other = Connected("other");
    X().CloseStorage(other);
    for (const Row& row : kRows) {
        // Labels a failure with its row, such as "Store.commit -1402", since two differing numbers
        // alone wouldn't show which one broke.
        const std::string what = std::string(row.operation) + " " + std::to_string(row.code);
        // Stands outside Exercise and so comes before this row's throw is armed.
        X().StorageCommitTransaction(storage, ErrOut()); // a clean storage for each row
        HostStringHandle before = *ErrOut();
        // Neighbouring rows often expect the same text. Without the marker, an export that wrote
        // nothing would pass on the text left by the row before; with "-" in place, the
        // GetProperty row for -1304 needs "Get property" written anew. There is nothing to
        // overwrite while the handle is still null.
        if (before)
            LStrPrintf(before, "%s", "-");
        EXPECT_EQ(Exercise(row, storage), row.result) << what;
        // A row without a text accepts two states: a handle that is still null, or the untouched
        // marker. The text is read after Exercise has returned, so the preparing and closing calls
        // must not write one either.
        if (row.text)
            EXPECT_EQ(Err(), row.text) << what;
        else
            EXPECT_TRUE(!*ErrOut() || Err() == "-") << what;
    }
    Close(storage);
}

} // namespace
