// The VXI event queue driven against a model of itself: events as the
// driver's callbacks post them, slots armed and disarmed, events taken by
// kind and selector directly and through fPollHandler (which arms, takes,
// disarms, fills the program's record, hands over servant-read data and
// reports in the cluster), and the queue set up, closed and left without
// its lock. The real queue, poll export, host data and error cluster run
// over native stand-ins for the locks, the engine and the driver side.
//
// Precondition (the callers'): PostEvent is called by the driver callbacks
// only, with the 13 kinds and each argument widened as the callback widens
// the driver's word (int16 with its sign, uint16 with zeros, trigger lines
// 50 and 60 as 14 and 15); ArmSlots and DisarmSlots with a type 1 to 13,
// which the install has checked; TakeEvent and fPollHandler with any kind,
// selector, occurrence, group and source text; fPollHandler's record holds
// the polled kind's payload (for a servant read, a string handle or null
// behind it) and its cluster a live source handle; a servant read is pending
// with more than 0 bytes (fWSSrd refuses other counts), and no second one
// starts while one is. One thread at a time: the threads are the Wine tests'.
//
// Invariants: every answer is the model's: the event taken (the oldest of the
// kind that the selector matches), its kind and all ten payload bytes,
// kNoEvent, 40 without the lock; the occurrence that a post fires (the one
// armed in its slot, once), fired outside every lock, and nothing fired by
// anything else; a full queue (60 records, and one more kept for a servant
// read's completion) drops the event and fires nothing; an event that no
// selector can match is not queued; a poll's result, record, servant string
// (never more than the pending buffer holds; when the string cannot take the
// data, -1 with the data still pending and the completion queued again as
// the oldest) and cluster; the locks are never nested.
#include "cluster_model.h"
#include "error_cluster.h"
#include "event_queue.h"
#include "fuzz_check.h"
#include "locks.h"
#include "native_engine.h"
#include "native_library.h"
#include "native_locks.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace zwvxi;
using namespace zwvxi::events;
using nativeengine::Handle;

extern "C" int32_t fPollHandler(int32_t* occurrence, int32_t* selector, uint16_t* kind, void* out, int16_t* group,
                                const char* source, HostErrorCluster* cluster);

namespace {

std::vector<HostOccurrence> g_fired;

} // namespace

extern "C" MgErr Occur(HostOccurrence occurrence)
{
    FUZZ_CHECK(!nativelocks::Held());
    g_fired.push_back(occurrence);
    return 0;
}

namespace {

using Payload = std::array<uint8_t, kPayloadBytes>;

// The event types as the queue's rules give them, type 1 first.
struct TypeRule {
    int32_t kind;
    int payloadBytes;
    int slots;
};
constexpr TypeRule kRules[kTypes] = {
    {0x1001, 2, 1}, {0x1102, 0, 1}, {0x1203, 2, 1}, {0x1304, 2, 1}, {0x1405, 0, 1},
    {0x2006, 6, 16}, {0x3007, 2, 1}, {0x3108, 6, 1}, {0x3209, 6, 1}, {0x330a, 4, 1},
    {0x340b, 6, 1}, {0x400c, 2, 256}, {0x500d, 8, 7},
};
constexpr int kRecords = 60;
constexpr int kServantStringOffset = 6;
enum : int { kTrigger = 6, kSignal = 12, kVXIint = 13 };

const TypeRule* RuleOfKind(int32_t kind)
{
    for (const TypeRule& rule : kRules)
        if (rule.kind == kind)
            return &rule;
    return nullptr;
}

void Put(Payload& payload, int at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        payload[size_t(at + i)] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get(const Payload& payload, int at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t{payload[size_t(at + i)]} << (8 * i);
    return value;
}

// One event as a callback posts it: its arguments, the payload the queue
// must hold for it, its occurrence slot (-1: none) and whether any selector
// can take it.
struct Posted {
    int type;
    int32_t a1 = 0, a2 = 0, a3 = 0;
    Payload payload{};
    int slot = 0;
    bool takeable = true;
};

// The driver's words as the type's callback widens them.
Posted AsCallbackPosts(int type, const uint32_t w[3])
{
    auto s16 = [](uint32_t x) { return int32_t{static_cast<int16_t>(x)}; };
    auto u16 = [](uint32_t x) { return int32_t{static_cast<uint16_t>(x)}; };
    auto whole = [](uint32_t x) { return static_cast<int32_t>(x); };
    Posted e{type};
    switch (type) {
    case 1: case 3: case 4:
        e.a1 = s16(w[0]);
        Put(e.payload, 0, uint32_t(e.a1), 2);
        break;
    case kTrigger: {
        int32_t line = u16(w[1]);
        line = line == 50 ? 14 : line == 60 ? 15 : line;
        e.a1 = s16(w[0]), e.a2 = line, e.a3 = u16(w[2]);
        Put(e.payload, 0, uint32_t(e.a1), 2);
        Put(e.payload, 2, uint32_t(line), 2);
        Put(e.payload, 4, uint32_t(e.a3), 2);
        e.slot = line < 16 ? line : -1;
        e.takeable = line < 32;
        break;
    }
    case 7: case kSignal:
        e.a1 = u16(w[0]);
        Put(e.payload, 0, uint32_t(e.a1), 2);
        if (type == kSignal)
            e.slot = e.a1 & 0xFF;
        break;
    case 8: case 9: case 11:
        e.a1 = type == 11 ? u16(w[0]) : s16(w[0]);
        e.a2 = whole(w[1]);
        Put(e.payload, 0, uint32_t(e.a1), 2);
        Put(e.payload, 2, uint32_t(e.a2), 4);
        break;
    case 10:
        e.a1 = whole(w[0]);
        Put(e.payload, 0, uint32_t(e.a1), 4);
        break;
    case kVXIint: {
        e.a1 = s16(w[0]), e.a2 = u16(w[1]), e.a3 = whole(w[2]);
        Put(e.payload, 0, uint32_t(e.a1), 2);
        Put(e.payload, 2, uint32_t(e.a2), 2);
        Put(e.payload, 4, uint32_t(e.a3), 4);
        e.slot = e.a2 >= 1 && e.a2 <= 7 ? e.a2 - 1 : -1;
        e.takeable = e.a2 >= 1 && e.a2 <= 32;
        break;
    }
    default:   // 2 and 5 carry nothing
        break;
    }
    return e;
}

// Whether a selector takes a queued event: a mask of trigger lines or of
// interrupt levels (bit L - 1 for level L), a signal's low byte or -1.
bool Matches(int32_t kind, int32_t selector, const Payload& payload)
{
    const uint32_t mask = static_cast<uint32_t>(selector);
    const uint32_t second = Get(payload, 2, 2);
    switch (kind) {
    case 0x2006: return second < 32 && ((mask >> second) & 1);
    case 0x400c: return selector == -1 || selector == int32_t{payload[0]};
    case 0x500d: return second >= 1 && second <= 32 && ((mask >> (second - 1)) & 1);
    default: return true;
    }
}

// The slots of a type that a selector selects.
std::vector<int> SelectedSlots(int type, int32_t selector)
{
    std::vector<int> slots;
    const TypeRule& rule = kRules[type - 1];
    if (type == kSignal) {
        if (selector == -1)
            for (int i = 0; i < rule.slots; ++i)
                slots.push_back(i);
        else if (selector >= 0 && selector < rule.slots)
            slots.push_back(selector);
    } else if (type == kTrigger || type == kVXIint) {
        for (int i = 0; i < rule.slots; ++i)
            if ((static_cast<uint32_t>(selector) >> i) & 1)
                slots.push_back(i);
    } else {
        slots.push_back(0);
    }
    return slots;
}

struct Queued {
    int32_t kind;
    Payload payload;
    bool reserved;   // in the record kept for a servant read's completion
};

struct Model {
    bool locks = true;
    bool failCreation = false;
    std::vector<Queued> queue;   // oldest first
    int32_t slots[kTypes + 1][256] = {};
    std::optional<std::vector<uint8_t>> servant;   // the pending servant-read buffer

    // The occurrence that the post fires, 0 for none.
    HostOccurrence Post(const Posted& e)
    {
        if (!locks || !e.takeable)
            return 0;
        const int32_t kind = kRules[e.type - 1].kind;
        const auto used = std::count_if(queue.begin(), queue.end(), [](const Queued& q) { return !q.reserved; });
        bool reserved = false;
        if (used >= kRecords) {
            bool reservedUsed = std::any_of(queue.begin(), queue.end(), [](const Queued& q) { return q.reserved; });
            if (kind != kServantReadDone || reservedUsed)
                return 0;
            reserved = true;
        }
        queue.push_back({kind, e.payload, reserved});
        if (e.slot < 0)
            return 0;
        return std::exchange(slots[e.type][e.slot], 0);
    }

    // A taken event queued again as the oldest, in a record of the 60 when
    // one is free.
    void PutBack(Queued event)
    {
        event.reserved = std::count_if(queue.begin(), queue.end(), [](const Queued& q) { return !q.reserved; }) >=
                         kRecords;
        queue.insert(queue.begin(), event);
    }

    std::optional<Queued> Take(int32_t kind, int32_t selector)
    {
        for (auto at = queue.begin(); at != queue.end(); ++at) {
            if (at->kind == kind && Matches(kind, selector, at->payload)) {
                Queued taken = *at;
                queue.erase(at);
                return taken;
            }
        }
        return std::nullopt;
    }

    void Arm(int type, int32_t selector, int32_t occurrence)
    {
        for (int slot : SelectedSlots(type, selector))
            slots[type][slot] = occurrence;
    }

    void Disarm(int type, int32_t selector, int32_t occurrence)
    {
        for (int slot : SelectedSlots(type, selector))
            if (slots[type][slot] == occurrence)
                slots[type][slot] = 0;
    }
};

std::vector<uint8_t> Record(const HostErrorCluster& c)
{
    std::vector<uint8_t> bytes(sizeof c);
    std::memcpy(bytes.data(), &c, sizeof c);
    return bytes;
}

class Run {
public:
    explicit Run(FuzzedDataProvider& in) : in_(in) {}

    void Step()
    {
        switch (in_.ConsumeIntegralInRange(0, 15)) {
        case 0: case 1: case 2: case 3: case 4: Post(); break;
        case 5: ChangeSlots(&ArmSlots, &Model::Arm); break;
        case 6: ChangeSlots(&DisarmSlots, &Model::Disarm); break;
        case 7: case 8: Take(); break;
        case 9: case 10: Poll(); break;
        case 11: PendServantRead(); break;
        case 12: Init(); break;
        case 13: Close(); break;
        case 14: DestroyLocks(); model_.locks = false; break;
        default: {
            bool fail = in_.ConsumeBool();
            nativelocks::FailCreation(fail);
            model_.failCreation = fail;
            break;
        }
        }
        CheckFired(0);
    }

    // Takes every queued event and then looks at every slot, with the
    // lock created again if it is missing.
    void Finish()
    {
        nativelocks::FailCreation(false);
        model_.failCreation = false;
        if (!model_.locks)
            Init();
        for (const TypeRule& rule : kRules)
            while (TakeAndCheck(rule.kind, -1)) {
            }
        FUZZ_CHECK(model_.queue.empty());
        for (int type = 1; type <= kTypes; ++type) {
            for (int slot = 0; slot < kRules[type - 1].slots; ++slot) {
                uint32_t w[3] = {};
                if (type == kSignal)
                    w[0] = uint32_t(slot);
                else if (type == kTrigger || type == kVXIint)
                    w[1] = uint32_t(type == kVXIint ? slot + 1 : slot);
                PostAndCheck(AsCallbackPosts(type, w));
                FUZZ_CHECK(TakeAndCheck(kRules[type - 1].kind, -1));
            }
        }
    }

private:
    int32_t Selector()
    {
        switch (in_.ConsumeIntegralInRange(0, 4)) {
        case 0: return -1;
        case 1: return in_.ConsumeIntegralInRange(-2, 300);
        case 2: return static_cast<int32_t>(1u << in_.ConsumeIntegralInRange(0, 31));
        default: return in_.ConsumeIntegral<int32_t>();
        }
    }

    int32_t Occurrence()
    {
        return in_.ConsumeBool() ? in_.ConsumeIntegralInRange(0, 7) : in_.ConsumeIntegral<int32_t>();
    }

    // A word from the driver: a small number (a trigger line or interrupt
    // level and the values mapped), one with other bits above its low byte
    // (a signal's), or any.
    uint32_t DriverWord()
    {
        switch (in_.ConsumeIntegralInRange(0, 2)) {
        case 0: return in_.ConsumeIntegralInRange<uint32_t>(0, 70);
        case 1: return in_.ConsumeIntegralInRange<uint32_t>(0, 70) | uint32_t{in_.ConsumeIntegral<uint8_t>()} << 8;
        default: return in_.ConsumeIntegral<uint32_t>();
        }
    }

    uint16_t Kind()
    {
        const int i = in_.ConsumeIntegralInRange(0, kTypes);
        return i < kTypes ? static_cast<uint16_t>(kRules[i].kind) : in_.ConsumeIntegral<uint16_t>();
    }

    void CheckFired(HostOccurrence expected)
    {
        if (expected == 0)
            FUZZ_CHECK(g_fired.empty());
        else
            FUZZ_CHECK(g_fired.size() == 1 && g_fired[0] == expected);
        g_fired.clear();
    }

    void PostAndCheck(const Posted& e)
    {
        const HostOccurrence expected = model_.Post(e);
        PostEvent(kRules[e.type - 1].kind, e.a1, e.a2, e.a3);
        CheckFired(expected);
    }

    void Post()
    {
        const int type = in_.ConsumeIntegralInRange(1, kTypes);
        uint32_t w[3];
        for (uint32_t& word : w)
            word = DriverWord();
        PostAndCheck(AsCallbackPosts(type, w));
    }

    // Arms or disarms slots of a type, in the queue and in the model.
    void ChangeSlots(bool (*change)(int, int32_t, int32_t), void (Model::*expected)(int, int32_t, int32_t))
    {
        const int type = in_.ConsumeIntegralInRange(1, kTypes);
        const int32_t selector = Selector(), occurrence = Occurrence();
        FUZZ_CHECK(change(type, selector, occurrence) == model_.locks);
        if (model_.locks)
            (model_.*expected)(type, selector, occurrence);
    }

    // Takes one event of the kind: whether one was taken.
    bool TakeAndCheck(int32_t kind, int32_t selector)
    {
        TakenEvent got;
        std::memset(&got, 0xEE, sizeof got);
        const TakenEvent before = got;
        const int16_t r = TakeEvent(kind, selector, &got);
        if (!model_.locks) {
            FUZZ_CHECK(r == kQueueLockMissing && std::memcmp(&got, &before, sizeof got) == 0);
            return false;
        }
        std::optional<Queued> expected = model_.Take(kind, selector);
        if (!expected) {
            FUZZ_CHECK(r == kNoEvent && std::memcmp(&got, &before, sizeof got) == 0);
            return false;
        }
        FUZZ_CHECK(r == 0 && got.kind == kind);
        FUZZ_CHECK(std::memcmp(got.payload, expected->payload.data(), kPayloadBytes) == 0);
        return true;
    }

    void Take()
    {
        const int32_t kind = in_.ConsumeBool() ? int32_t{Kind()} : in_.ConsumeIntegral<int32_t>();
        TakeAndCheck(kind, Selector());
    }

    void PendServantRead()
    {
        if (in_.ConsumeBool()) {
            nativelibrary::DropServantRead();   // the driver side closed
            model_.servant.reset();
            return;
        }
        std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange(1, 300));
        if (bytes.empty() || model_.servant)
            return;   // fWSSrd refuses both
        nativelibrary::PendServantRead(bytes);
        model_.servant = bytes;
    }

    void Init()
    {
        const int16_t r = InitEventQueue();
        if (!model_.locks && model_.failCreation) {
            FUZZ_CHECK(r == -1);
            return;
        }
        FUZZ_CHECK(r == 0);
        model_.locks = true;
        model_.queue.clear();   // the slots keep what they hold
    }

    void Close()
    {
        CloseEventQueue();
        model_.queue.clear();
        std::memset(model_.slots, 0, sizeof model_.slots);
    }

    void Poll();

    FuzzedDataProvider& in_;
    Model model_;
};

void Run::Poll()
{
    int32_t occurrence = Occurrence(), selector = Selector();
    uint16_t kind = Kind();
    int16_t group = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<int16_t>(0, 13) : in_.ConsumeIntegral<int16_t>();
    const std::string source = in_.ConsumeRandomLengthString(40).c_str();
    const int16_t ensure = in_.PickValueInArray<int16_t>({0, 0, 0, 40, -32768});
    const int16_t setter = in_.ConsumeBool() ? int16_t{0} : in_.ConsumeIntegral<int16_t>();
    const bool incoming = in_.ConsumeIntegralInRange(0, 7) == 0;
    bool refuse = in_.ConsumeIntegralInRange(0, 4) == 0;
    nativelibrary::SetEnsureResult(ensure);
    nativelibrary::SetSetterStatus(setter);

    // The program's record: the kind's payload, then for a servant read the
    // string handle that receives the data.
    const TypeRule* rule = RuleOfKind(kind);
    const bool servantRead = kind == kServantReadDone;
    std::vector<uint8_t> record(rule ? size_t(std::max(rule->payloadBytes, 1)) : 1, 0xEE);
    const std::string oldText = "old";
    const std::vector<uint8_t> oldString = nativeengine::StringBlock(oldText);
    Handle servantString(&oldString);
    const bool noString = in_.ConsumeIntegralInRange(0, 7) == 0;
    HostStringHandle string = noString ? nullptr : reinterpret_cast<HostStringHandle>(servantString.get());
    if (servantRead) {
        record.resize(kServantStringOffset + sizeof string);
        std::memcpy(record.data() + kServantStringOffset, &string, sizeof string);
    }
    const std::vector<uint8_t> recordBefore = record;

    const std::vector<uint8_t> oldSource = nativeengine::StringBlock("earlier");
    Handle clusterSource(&oldSource);
    HostErrorCluster cluster{uint8_t{incoming}, in_.ConsumeIntegral<int32_t>(),
                             reinterpret_cast<HostStringHandle>(clusterSource.get())};
    const std::vector<uint8_t> clusterBefore = Record(cluster);
    clustermodel::Cluster expected{cluster.status, cluster.code, "earlier"};

    if (refuse)
        nativeengine::RefuseNextResize();
    int32_t r = fPollHandler(&occurrence, &selector, &kind, record.data(), &group, source.c_str(), &cluster);
    nativeengine::TakeRefusal();

    std::string servantText;
    FUZZ_CHECK(nativeengine::StringOf(servantString.Bytes(), &servantText));
    std::string sourceText;
    FUZZ_CHECK(nativeengine::StringOf(clusterSource.Bytes(), &sourceText));
    if (incoming || ensure < 0) {
        FUZZ_CHECK(r == ensure && record == recordBefore && Record(cluster) == clusterBefore);
        FUZZ_CHECK(servantText == oldText && sourceText == "earlier");
        return;
    }

    const int type = kind & 0xFF;
    const bool installed = type >= 1 && type <= kTypes && setter == 0;
    if (installed && model_.locks)
        model_.Arm(type, selector, occurrence);
    std::optional<Queued> taken;
    int16_t expectedResult = kQueueLockMissing;
    if (model_.locks) {
        taken = model_.Take(kind, selector);
        expectedResult = taken ? 0 : kNoEvent;
    }

    std::vector<uint8_t> expectedRecord = recordBefore;
    std::string expectedServant = oldText;
    if (taken) {
        if (installed)
            model_.Disarm(type, selector, occurrence);
        bool handedOver = true;
        if (servantRead) {
            // The data go to the string, never more than the buffer holds,
            // and the buffer is freed; when the string cannot take them, the
            // data stay pending and the event queued for a later poll.
            const uint32_t count = Get(taken->payload, 2, 4);
            std::vector<uint8_t> data;
            if (model_.servant)
                data.assign(model_.servant->begin(),
                            model_.servant->begin() + std::min<size_t>(count, model_.servant->size()));
            handedOver = string && !std::exchange(refuse, false);
            if (handedOver) {
                expectedServant.assign(data.begin(), data.end());
                model_.servant.reset();
            } else {
                model_.PutBack(*taken);
                expectedResult = -1;
            }
        }
        if (handedOver)
            std::copy_n(taken->payload.begin(), rule->payloadBytes, expectedRecord.begin());
    }
    FUZZ_CHECK(r == expectedResult);
    FUZZ_CHECK(std::memcmp(record.data(), expectedRecord.data(), record.size()) == 0);
    FUZZ_CHECK(servantText == expectedServant);
    std::vector<uint8_t> pending;
    FUZZ_CHECK(nativelibrary::PendingServantRead(&pending) == model_.servant.has_value());
    FUZZ_CHECK(!model_.servant || pending == *model_.servant);

    expected = clustermodel::Report(expected, static_cast<int16_t>(expectedResult), group, source, !refuse);
    FUZZ_CHECK(cluster.status == expected.status && cluster.code == expected.code && sourceText == expected.source);
    FUZZ_CHECK(cluster.source == reinterpret_cast<HostStringHandle>(clusterSource.get()));
}

// Back to an empty queue with clear slots, the locks there and nothing
// pending, whatever the input before left.
void Reset()
{
    nativelocks::FailCreation(false);
    FUZZ_CHECK(InitEventQueue() == 0);
    CloseEventQueue();
    nativelibrary::DropServantRead();
    nativeengine::TakeRefusal();
    nativeengine::TakeRequests();
    g_fired.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reset();
    FuzzedDataProvider in(data, size);
    Run run(in);
    for (int steps = 0; steps < 1000 && in.remaining_bytes() > 0; ++steps)
        run.Step();
    run.Finish();
    Reset();
    return 0;
}
