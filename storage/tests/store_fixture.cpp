/*
 * Runs tests against the built zwStorage.dll, with the storage-interface double loaded beside it,
 * and checks after each test that nothing is left over. SetUp loads the double, records the
 * balances, then loads the library and binds its exports; TearDown frees what was noted for it,
 * compares the balances and unloads in reverse order. The builders of texts, values and arrays
 * note their handles in handles_, so a test can pass them inline and forget them. Refnums are
 * different: they hold objects and count as open, so they must be closed through the library
 * before TearDown.
 */
#include "store_fixture.h"

namespace storagetest {

namespace {

// Ends the whole run when an export is missing, so no test can go on to call through a null
// pointer.
template <typename Fn>
Fn Export(HMODULE m, const char* name)
{
    auto fn = zwtest::ProcAs<Fn>(m, name);
    if (!fn) {
        std::fprintf(stderr, "zwStorage lacks %s\n", name);
        std::abort();
    }
    return fn;
}

} // namespace

// Looks up every export by name; the function type given here is not checked against the library,
// so a wrong one shows only when called. The pointers hold only while the module is loaded, hence
// a new set for each test.
Exports::Exports(HMODULE m)
    : OpenStorage(Export<OpenFn>(m, "OpenStorage")), OpenDataObj(Export<OpenFn>(m, "OpenDataObj")),
      CloseStorage(Export<CloseFn>(m, "CloseStorage")), CloseDataObj(Export<CloseFn>(m, "CloseDataObj")),
      GetStorageProps(Export<PropsFn>(m, "GetStorageProps")), SetStorageProps(Export<NoOpFn>(m, "SetStorageProps")),
      StorageConnect(Export<ConnectFn>(m, "StorageConnect")),
      StorageDisconnect(Export<StorageOpFn>(m, "StorageDisconnect")),
      StorageCommitTransaction(Export<StorageOpFn>(m, "StorageCommitTransaction")),
      DataObjDel(Export<StorageOpFn>(m, "DataObjDel")), StorageQuery(Export<QueryFn>(m, "StorageQuery")),
      StorageGetObjectTypes(Export<ListFn>(m, "StorageGetObjectTypes")),
      StorageGetPropertyTypes(Export<QueryFn>(m, "StorageGetPropertyTypes")),
      StorageCreateObject(Export<MakeFn>(m, "StorageCreateObject")),
      StorageGetObjectFromKey(Export<MakeFn>(m, "StorageGetObjectFromKey")),
      DataObjGetProperty(Export<GetPropertyFn>(m, "DataObjGetProperty")),
      DataObjSetProperty(Export<SetPropertyFn>(m, "DataObjSetProperty")),
      DataObjGetArray(Export<GetArrayFn>(m, "DataObjGetArray")),
      DataObjSetArray(Export<SetArrayFn>(m, "DataObjSetArray")), DataObjGetRef(Export<GetRefFn>(m, "DataObjGetRef")),
      DataObjSetRef(Export<SetRefFn>(m, "DataObjSetRef")),
      DataObjCreateChild(Export<CreateChildFn>(m, "DataObjCreateChild")),
      DataObjDelChild(Export<DelChildFn>(m, "DataObjDelChild")), GetDataObj(Export<GetDataObjFn>(m, "GetDataObj")),
      getStqRefCount(Export<CountFn>(m, "getStqRefCount"))
{
}

// The registry values are in place before SetUp loads anything and are put back after TearDown.
StoreTest::StoreTest()
    : engine_(GetModuleHandleA(nullptr)), binDir_(kStqKey, "binDir", BinPath("stq")),
      icuDir_(kIcuKey, "icuDir", BinPath("icu"))
{
}

void StoreTest::SetUp()
{
    // The test holds the double loaded, so that its controls and its stores
    // stay while the library loads and unloads it.
    stqModule_ = LoadLibraryA(BinPath("stq\\stq.dll").c_str());
    ASSERT_NE(stqModule_, nullptr);
    stq_.emplace(stqModule_);
    stq_->Reset();
    engine_.Reset();
    // Taken before the library is loaded, so whatever it allocates while loading counts as well.
    handleBase_ = engine_.LiveHandles();
    pointerBase_ = engine_.LivePointers();
    blockBase_ = QxVrkMemLiveBlocks();
    module_ = LoadLibraryA(BinPath("zwStorage.dll").c_str());
    ASSERT_NE(module_, nullptr);
    x_.emplace(module_);
}

// Frees the noted handles first, then compares, then unloads. It also has to cope with a SetUp
// that stopped half way, hence the checks of x_ and the two modules.
void StoreTest::TearDown()
{
    // A failure still armed by the test must not disturb the clearing up.
    engine_.Reset();
    for (HostHandle a : arrays_) {
        // Handles already disposed of by the library or the test are skipped, so noting one too
        // many does no harm. The elements go before the array, which is needed to reach them.
        if (DSCheckHandle(a) == 0) {
            for (int32_t i = 0; i < CountOf(a); ++i) {
                if (HostHandle e = ElementOf(a, i); DSCheckHandle(e) == 0)
                    DSDisposeHandle(e);
            }
            DSDisposeHandle(a);
        }
    }
    for (HostHandle h : handles_) {
        if (DSCheckHandle(h) == 0)
            DSDisposeHandle(h);
    }
    if (err_)
        DSDisposeHandle(reinterpret_cast<HostHandle>(err_));
    // Unset when SetUp failed before binding the exports; then there is no count to ask for.
    if (x_) {
        EXPECT_EQ(OpenCount(), 0) << "counted refnums left";
        EXPECT_EQ(stq_->LiveObjects(), 0) << "objects of the double left";
    }
    EXPECT_EQ(engine_.LiveHandles(), handleBase_) << "engine handles left";
    EXPECT_EQ(engine_.LivePointers(), pointerBase_) << "engine blocks left";
    EXPECT_EQ(engine_.BadFrees(), 0);
    if (module_)
        FreeLibrary(module_);
    // Compared only after the unload, so blocks the library keeps until then are not reported. The
    // engine handles above must be gone earlier.
    EXPECT_EQ(QxVrkMemLiveBlocks(), blockBase_) << "allocator blocks left";
    // The controls belong to the double and go before its module does.
    stq_.reset();
    if (stqModule_)
        FreeLibrary(stqModule_);
}

// Builds a counted text: four bytes of length, then the characters without a terminator. "lab"
// takes 7 bytes.
HostStringHandle StoreTest::Str(const std::string& text)
{
    auto h = reinterpret_cast<HostStringHandle>(DSNewHClr(static_cast<int32_t>(text.size() + 4)));
    (*h)->cnt = static_cast<int32_t>(text.size());
    std::memcpy((*h)->str, text.data(), text.size());
    handles_.push_back(reinterpret_cast<HostHandle>(h));
    return h;
}

HostHandle StoreTest::Value(const Bytes& data)
{
    return Value(data, static_cast<int32_t>(data.size()));
}

// The stated count may differ from the data, which lets a test hand over a value that misreports
// its length. The block has four bytes for the count and one spare zero byte.
HostHandle StoreTest::Value(const Bytes& data, int32_t statedCount)
{
    HostHandle h = DSNewHClr(static_cast<int32_t>(data.size() + 5));
    *static_cast<int32_t*>(*h) = statedCount;
    // An empty vector may give a null pointer, which memcpy does not accept even for no bytes.
    if (!data.empty())
        std::memcpy(static_cast<uint8_t*>(*h) + 4, data.data(), data.size());
    handles_.push_back(h);
    return h;
}

// Count first, then the handles from index 1: two elements take 12 bytes. Only the array is noted
// for disposal; the elements stay with whoever made them.
HostHandle StoreTest::ArrayOf(const std::vector<HostHandle>& elements)
{
    HostHandle h = DSNewHClr(static_cast<int32_t>(4 + 4 * elements.size()));
    *static_cast<int32_t*>(*h) = static_cast<int32_t>(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        static_cast<HostHandle*>(*h)[1 + i] = elements[i];
    handles_.push_back(h);
    return h;
}

// Str notes each text and ArrayOf notes the array, so TearDown frees them all.
HostHandle StoreTest::TextArray(const std::vector<std::string>& texts)
{
    std::vector<HostHandle> elements;
    for (const std::string& t : texts)
        elements.push_back(reinterpret_cast<HostHandle>(Str(t)));
    return ArrayOf(elements);
}

// Notes every handle inside a list of packed records. With records of 9 bytes the second begins at
// 4 + 9 = 13. A negative stringArray means that the records hold no array.
void StoreTest::OwnRecordList(HostHandle list, const RecordListLayout& layout)
{
    for (int32_t i = 0; i < CountOf(list); ++i) {
        const int32_t record = 4 + layout.size * i;
        for (int32_t offset : layout.strings)
            OwnHandle(HandleAt(list, record + offset));
        if (layout.stringArray >= 0) {
            if (HostHandle array = HandleAt(list, record + layout.stringArray))
                OwnArray(array);
        }
    }
    OwnHandle(list);
}

HostHandle StoreTest::HandleAt(HostHandle block, int32_t offset)
{
    HostHandle h;
    // Copied by bytes because packed records put handles at odd offsets such as 13.
    std::memcpy(&h, static_cast<uint8_t*>(*block) + offset, 4);
    return h;
}

// A dead handle gives a marker text, so the comparison fails readably instead of reading freed
// memory.
std::string StoreTest::StrOf(HostStringHandle text)
{
    if (!text || DSCheckHandle(reinterpret_cast<HostHandle>(text)) != 0)
        return "<not live>";
    return std::string(reinterpret_cast<const char*>((*text)->str), static_cast<size_t>((*text)->cnt));
}

Bytes StoreTest::BytesOf(HostHandle value)
{
    // The single byte keeps a dead value apart from an empty one, which gives no bytes.
    if (!value || DSCheckHandle(value) != 0)
        return Bytes{0xEE};
    auto* p = static_cast<const uint8_t*>(*value);
    int32_t n = *reinterpret_cast<const int32_t*>(p);
    return Bytes(p + 4, p + 4 + n);
}

// Failures are recorded without stopping, so the result may be null or unconnected. The caller
// closes it.
Refnum StoreTest::Connected(const std::string& location, int32_t create, int32_t mode)
{
    Refnum s = nullptr;
    EXPECT_EQ(x_->OpenStorage(0, &s), 0);
    EXPECT_EQ(x_->StorageConnect(s, Str(location), Str("memory"), mode, create, &err_), 0) << Err();
    return s;
}

Refnum StoreTest::NewObject(Refnum storage, const std::string& type)
{
    Refnum r = nullptr;
    EXPECT_EQ(x_->StorageCreateObject(storage, Str(type), &r, &err_), 0) << Err();
    return r;
}

// For arrays of refnums: each is closed through the library, since disposing of the bare handle
// would leave its object alive and the open count too high. Null elements are passed over.
void StoreTest::CloseArray(HostHandle array)
{
    if (!array || DSCheckHandle(array) != 0)
        return;
    for (int32_t i = 0; i < CountOf(array); ++i) {
        if (Refnum r = ElementOf(array, i))
            x_->CloseDataObj(r);
    }
    DSDisposeHandle(array);
}

std::string StoreTest::KeyOf(Refnum refnum)
{
    HostStringHandle key = nullptr;
    EXPECT_EQ(x_->GetDataObj(refnum, 0, 0x11, &key), 0);
    // Copied out before the handle is disposed of.
    std::string k = StrOf(key);
    if (key)
        DSDisposeHandle(reinterpret_cast<HostHandle>(key));
    return k;
}

void StoredObjectTest::SetUp()
{
    StoreTest::SetUp();
    storage_ = Connected("lab");
    object_ = NewObject(storage_);
}

// The object and storage close first, because the base class expects an open count of zero and
// then unloads the library.
void StoredObjectTest::TearDown()
{
    CloseObj(object_);
    Close(storage_);
    StoreTest::TearDown();
}

} // namespace storagetest
