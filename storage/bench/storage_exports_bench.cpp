// Times zwStorage's exports beside the work they stand for, in one run:
// - a scalar read and a scalar write through the exports beside the same
//   storage-interface operations called directly on the double;
// - reading 1,000,000 doubles with DataObjGetArray beside allocating a
//   block of those 8,000,000 bytes, copying them into it and freeing it
//   (the export too hands out a new block and frees the one before).
// This executable is the engine. It loads the double and ICU from its own
// folder before zwStorage does, so no registry value is needed; the
// double's call log is switched off, so its calls cost the same however
// many came before. Goals: the export at most 3 times the direct calls,
// the array read at most 2 times the copy.
#include "stq_double_controls.h"
#include "stq_interface.h"
#include "zwrt_api.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace qx::stq;

namespace {

using Refnum = void*;
typedef int32_t (*OpenFn)(int32_t, Refnum*);
typedef int32_t (*CloseFn)(Refnum);
typedef int32_t (*ConnectFn)(Refnum, HostStringHandle, HostStringHandle, int32_t, int32_t, HostStringHandle*);
typedef int32_t (*MakeFn)(Refnum, HostStringHandle, Refnum*, HostStringHandle*);
typedef int32_t (*GetPropertyFn)(Refnum, HostStringHandle, int32_t*, HostHandle*, HostStringHandle*);
typedef int32_t (*SetPropertyFn)(Refnum, HostStringHandle, HostHandle, int32_t, int32_t, HostStringHandle*);
typedef int32_t (*GetArrayFn)(Refnum, HostStringHandle, int32_t*, HostHandle*, uint32_t*, uint32_t*,
                              HostStringHandle*);
typedef int32_t (*SetArrayFn)(Refnum, HostStringHandle, int32_t, HostHandle, int32_t*, int32_t, int32_t*,
                              HostStringHandle*);

constexpr int kScalarCalls = 50'000;
constexpr int kRounds = 9;
constexpr int kArrayReads = 20;
constexpr int32_t kElements = 1'000'000;

std::string Folder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of('\\'));
}

HostStringHandle Text(const char* text)
{
    auto n = static_cast<int32_t>(std::strlen(text));
    auto h = reinterpret_cast<HostStringHandle>(DSNewHClr(n + 4));
    (*h)->cnt = n;
    std::memcpy((*h)->str, text, static_cast<size_t>(n));
    return h;
}

// Nanoseconds a call of `calls` calls, once.
template <typename Call>
double TimeNs(int calls, Call call)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

// The best of rounds of each, the two taking turns, so that both meet the
// same load of the machine.
template <typename A, typename B>
std::pair<double, double> BestOfTurns(int rounds, int calls, A a, B b)
{
    double bestA = 1e30, bestB = 1e30;
    for (int r = 0; r < rounds; ++r) {
        bestA = std::min(bestA, TimeNs(calls, a));
        bestB = std::min(bestB, TimeNs(calls, b));
    }
    return {bestA, bestB};
}

void Report(const char* what, double viaExport, double direct, double goal)
{
    std::printf("%-34s %10.1f ns through the export, %10.1f ns direct: ratio %.2f (goal <= %.0f) %s\n", what,
                viaExport, direct, viaExport / direct, goal, viaExport / direct <= goal ? "met" : "NOT MET");
}

} // namespace

int main()
{
    const std::string bin = Folder();
    HMODULE stqModule = LoadLibraryA((bin + "\\stq\\stq.dll").c_str());
    LoadLibraryA((bin + "\\icu\\icudt24l.dll").c_str());
    LoadLibraryA((bin + "\\icu\\icuuc24.dll").c_str());
    HMODULE zw = LoadLibraryA((bin + "\\zwStorage.dll").c_str());
    if (!stqModule || !zw) {
        std::puts("stq\\stq.dll or zwStorage.dll not found beside the benchmark");
        return 1;
    }
    StqDouble stq(stqModule);
    stq.Reset();
    reinterpret_cast<void (*)(int32_t)>(reinterpret_cast<void*>(GetProcAddress(stqModule, "StqDblLogCalls")))(0);
    auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(zw, name)); };
    auto openStorage = reinterpret_cast<OpenFn>(get("OpenStorage"));
    auto closeStorage = reinterpret_cast<CloseFn>(get("CloseStorage"));
    auto closeDataObj = reinterpret_cast<CloseFn>(get("CloseDataObj"));
    auto connect = reinterpret_cast<ConnectFn>(get("StorageConnect"));
    auto createObject = reinterpret_cast<MakeFn>(get("StorageCreateObject"));
    auto getProperty = reinterpret_cast<GetPropertyFn>(get("DataObjGetProperty"));
    auto setProperty = reinterpret_cast<SetPropertyFn>(get("DataObjSetProperty"));
    auto getArray = reinterpret_cast<GetArrayFn>(get("DataObjGetArray"));
    auto setArray = reinterpret_cast<SetArrayFn>(get("DataObjSetArray"));

    HostStringHandle err = nullptr;
    Refnum storage = nullptr, object = nullptr;
    if (openStorage(0, &storage) != 0 || stq.LiveObjects() == 0 ||
        connect(storage, Text("bench"), Text("memory"), 0, 1, &err) != 0 ||
        createObject(storage, Text("Sample"), &object, &err) != 0) {
        std::puts("the storage could not be set up (a stq.dll other than the double's?)");
        return 1;
    }
    HostStringHandle l3 = Text("l3");
    HostHandle seven = DSNewHClr(9);
    *static_cast<int32_t*>(*seven) = 4;
    static_cast<uint8_t*>(*seven)[4] = 7;
    setProperty(object, l3, seven, 0, 0, &err);

    // The refnum's instance list, as the export finds it (first field).
    InstList* list = *static_cast<InstList**>(*static_cast<HostHandle>(object));
    const vrk::WString name(L"l3");
    volatile int32_t sink = 0;

    HostHandle value = nullptr;
    int32_t type = 0;
    auto [readExport, readDirect] = BestOfTurns(
        kRounds, kScalarCalls, [&] { sink = sink + getProperty(object, l3, &type, &value, &err); },
        [&] {
            sink = sink + list->count();
            auto* o = static_cast<Object*>(list->item(0));
            auto* x = static_cast<ExtendedObject*>(o->query(kExtendedObjectIid));
            Value* v = x->value(name);
            sink = sink + v->typeCode() + v->isScalar() + v->getType3();
            v->release();
            x->release();
            o->release();
        });
    auto [writeExport, writeDirect] = BestOfTurns(
        kRounds, kScalarCalls, [&] { sink = sink + setProperty(object, l3, seven, 0, 0, &err); },
        [&] {
            sink = sink + list->count();
            auto* o = static_cast<Object*>(list->item(0));
            auto* x = static_cast<ExtendedObject*>(o->query(kExtendedObjectIid));
            Store* s = o->store();
            Schema* schema = s->schema();
            Type* t = schema->typeOf(o);
            if (t->hasProperty(name))
                sink = sink + t->typeCode(name);
            x->setType3(name, 7);
            t->release();
            schema->release();
            s->release();
            x->release();
            o->release();
        });

    // 1,000,000 doubles, set once through the export (count big-endian).
    std::vector<uint8_t> run(4 + 8 * static_cast<size_t>(kElements));
    run[0] = static_cast<uint8_t>(kElements >> 24), run[1] = static_cast<uint8_t>(kElements >> 16);
    run[2] = static_cast<uint8_t>(kElements >> 8), run[3] = static_cast<uint8_t>(kElements);
    for (int32_t i = 0; i < kElements; ++i) {
        double d = i * 0.5;
        std::memcpy(&run[4 + 8 * static_cast<size_t>(i)], &d, 8);
    }
    HostHandle element = DSNewHClr(static_cast<int32_t>(run.size() + 5));
    *static_cast<int32_t*>(*element) = static_cast<int32_t>(run.size());
    std::memcpy(static_cast<uint8_t*>(*element) + 4, run.data(), run.size());
    HostHandle array = DSNewHClr(8);
    static_cast<int32_t*>(*array)[0] = 1;
    static_cast<HostHandle*>(*array)[1] = element;
    HostStringHandle a10 = Text("a10");
    int32_t newCount = 0;
    if (setArray(object, a10, 10, array, nullptr, 2, &newCount, &err) != 0 || newCount != kElements) {
        std::puts("the array could not be set");
        return 1;
    }
    HostHandle out = nullptr;
    const uint8_t* source = run.data() + 4;
    auto [readArray, copyArray] = BestOfTurns(
        kArrayReads, 1,
        [&] {
            int32_t t = 10;
            uint32_t start = 0, count = 0;
            sink = sink + getArray(object, a10, &t, &out, &start, &count, &err);
        },
        [&] {
            auto* block = static_cast<uint8_t*>(std::malloc(8 * static_cast<size_t>(kElements) + 5));
            std::memcpy(block + 4, source, 8 * static_cast<size_t>(kElements));
            sink = sink + block[4 + 8 * 999'999];
            std::free(block);
        });
    const bool same = std::memcmp(static_cast<uint8_t*>(*static_cast<HostHandle*>(*out)[1]) + 4, source,
                                  8 * static_cast<size_t>(kElements)) == 0;

    // What the engine's handle services cost here, for reading the figures.
    auto [check, newFree] = BestOfTurns(
        kRounds, kScalarCalls, [&] { sink = sink + DSCheckHandle(seven); },
        [&] { DSDisposeHandle(DSNewHClr(16)); });
    std::printf("engine double: DSCheckHandle %.1f ns, DSNewHClr and DSDisposeHandle %.1f ns\n", check, newFree);
    Report("scalar read (DataObjGetProperty):", readExport, readDirect, 3);
    Report("scalar write (DataObjSetProperty):", writeExport, writeDirect, 3);
    Report("1,000,000 doubles (DataObjGetArray):", readArray, copyArray, 2);
    std::printf("the array read handed out the stored bytes: %s\n", same ? "yes" : "NO");

    closeDataObj(object);
    closeStorage(storage);
    return same ? 0 : 1;
}
