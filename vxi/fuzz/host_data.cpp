// The VXI library's host data as its wrappers use it: program strings cut
// into the driver's 16-byte text buffer, the driver's text taken from its
// larger zeroed buffer, handle resizes, array resizes by count times width,
// the transfers' check that a source array holds its count, and the error
// cluster's report, over a native engine whose blocks are exactly as large
// as asked.
//
// Precondition (the wrappers' and the engine's): a string handle's block
// holds its count and, when the count is not negative, that many bytes; an
// array's block starts with its int32 count; the bytes that a string is
// written from hold the count; a driver's text buffer is at least one byte,
// zeroed before the driver writes into it, and the driver writes inside it;
// a cluster's source handle is live or null. Counts, widths, sizes, groups,
// statuses and every text are the input's free choice, and the engine may
// refuse any resize.
//
// Invariants: a text cut in holds min(count, size - 1) characters (none for
// a negative count) and its terminator, and nothing past it is written; a
// text taken out is the buffer's up to its first NUL, at most size - 1
// characters; the engine is asked for a resize exactly when the count, width
// and size fit in 32 bits, and for exactly the bytes they need; a refused or
// failed resize or write leaves the block as it was; an array is resized
// exactly when count x width in 64 bits fits, and holds a count exactly when
// its own is as large; the cluster holds the code that the cluster's rules
// give, its flag and source text set only for an error.
#include "cluster_model.h"
#include "error_cluster.h"
#include "fuzz_check.h"
#include "host_data.h"
#include "native_engine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace zwvxi;
using nativeengine::Handle;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

int32_t EdgeValue(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegralInRange(-4, 64);
    case 1:
        return in.PickValueInArray<int32_t>({kMax, kMax - 3, kMax - 4, kMax - 5, kMin, kMin + 4, -1,
                                             nativeengine::kLimit - 4, nativeengine::kLimit - 3, 1 << 30,
                                             (1 << 30) - 1, 1 << 29});
    default: return in.ConsumeIntegral<int32_t>();
    }
}

Bytes Int32Bytes(int32_t value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// A block of a handle: a count and data behind it, or none, or a null handle.
struct HandleCase {
    std::unique_ptr<Handle> handle;
    HostHandle Get() const { return handle ? handle->get() : nullptr; }
};

HandleCase MakeHandle(FuzzedDataProvider& in, const Bytes& block)
{
    switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return {};
    case 1: return {std::make_unique<Handle>(nullptr)};
    default: return {std::make_unique<Handle>(&block)};
    }
}

// What a resize of a handle to bytes behind its count must have done: the
// request, and the block changed only when the engine took it, its old
// bytes from keptFrom on kept as far as they fit.
void CheckResize(const HandleCase& h, const Bytes& before, int64_t bytes, bool result, size_t keptFrom)
{
    const std::vector<int32_t> requests = nativeengine::TakeRequests();
    const bool refused = nativeengine::TakeRefusal();
    const bool asked = h.Get() && bytes >= 0 && bytes + 4 <= kMax;
    FUZZ_CHECK(asked ? requests == std::vector<int32_t>{int32_t(bytes + 4)} : requests.empty());
    const bool taken = asked && !refused && bytes + 4 <= nativeengine::kLimit;
    FUZZ_CHECK(result == taken);
    if (!h.Get())
        return;
    const Bytes after = h.handle->Bytes();
    if (!taken) {
        FUZZ_CHECK(after == before);
        return;
    }
    FUZZ_CHECK(after.size() == size_t(bytes + 4));
    const size_t kept = std::min(before.size(), after.size());
    if (keptFrom < kept)
        FUZZ_CHECK(std::equal(before.begin() + keptFrom, before.begin() + kept, after.begin() + keptFrom));
}

void MaybeRefuse(FuzzedDataProvider& in)
{
    if (in.ConsumeIntegralInRange(0, 5) == 0)
        nativeengine::RefuseNextResize();
}

void CheckResizeHandle(FuzzedDataProvider& in)
{
    const Bytes block = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 40));
    HandleCase h = MakeHandle(in, block);
    const Bytes before = h.Get() ? h.handle->Bytes() : Bytes();
    const int32_t bytes = EdgeValue(in);
    MaybeRefuse(in);
    CheckResize(h, before, bytes, ResizeHostHandle(h.Get(), bytes), 0);
}

void CheckWriteString(FuzzedDataProvider& in)
{
    const Bytes text = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 64));
    const int32_t count = in.ConsumeIntegralInRange<int32_t>(-3, int32_t(text.size()));
    HandleCase h = MakeHandle(in, nativeengine::StringBlock("before"));
    const Bytes before = h.Get() ? h.handle->Bytes() : Bytes();
    MaybeRefuse(in);
    const bool written = WriteHostString(reinterpret_cast<HostStringHandle>(h.Get()), text.data(), count);
    CheckResize(h, before, count, written, SIZE_MAX);
    if (written) {
        Bytes expected = Int32Bytes(count);
        expected.insert(expected.end(), text.begin(), text.begin() + count);
        FUZZ_CHECK(h.handle->Bytes() == expected);
    }
}

int32_t BufferSize(FuzzedDataProvider& in, int32_t usual)
{
    return in.ConsumeBool() ? usual : in.ConsumeIntegralInRange(1, 300);
}

void CheckCutText(FuzzedDataProvider& in)
{
    const std::string text = in.ConsumeRandomLengthString(64);
    const int32_t count = in.ConsumeBool() ? int32_t(text.size()) : in.ConsumeIntegralInRange(kMin, -1);
    Bytes block = Int32Bytes(count);
    block.insert(block.end(), text.begin(), text.end());
    Handle string(&block);
    const int32_t size = BufferSize(in, 16);   // a TextIn's buffer
    auto buffer = std::make_unique<char[]>(size_t(size));
    std::memset(buffer.get(), 0xEE, size_t(size));

    CutText(reinterpret_cast<HostStringHandle>(string.get()), buffer.get(), size);
    const int32_t n = std::clamp(count, 0, size - 1);
    FUZZ_CHECK(std::memcmp(buffer.get(), text.data(), size_t(n)) == 0 && buffer[n] == '\0');
    FUZZ_CHECK(std::all_of(buffer.get() + n + 1, buffer.get() + size, [](char c) { return c == '\xEE'; }));
    FUZZ_CHECK(string.Bytes() == block);
}

void CheckTakeText(FuzzedDataProvider& in)
{
    const int32_t size = BufferSize(in, 256);   // a TextOut's buffer
    auto buffer = std::make_unique<char[]>(size_t(size));
    std::memset(buffer.get(), 0, size_t(size));
    const Bytes written = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, size));
    std::copy(written.begin(), written.end(), buffer.get());
    const std::string expected(buffer.get(), std::find(buffer.get(), buffer.get() + size - 1, '\0'));

    const Bytes old = nativeengine::StringBlock("old");
    Handle string(&old);
    MaybeRefuse(in);
    const bool taken = TakeText(buffer.get(), size, reinterpret_cast<HostStringHandle>(string.get()));
    const bool refused = nativeengine::TakeRefusal();
    nativeengine::TakeRequests();
    FUZZ_CHECK(buffer[size - 1] == '\0' && taken == !refused);
    FUZZ_CHECK(string.Bytes() == (taken ? nativeengine::StringBlock(expected) : old));
}

void CheckArray(FuzzedDataProvider& in)
{
    const int32_t count = in.ConsumeIntegral<int32_t>();
    Bytes block = Int32Bytes(count);
    const Bytes elements = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 64));
    block.insert(block.end(), elements.begin(), elements.end());
    HandleCase h = MakeHandle(in, block);
    auto array = reinterpret_cast<HostArrayHandle>(h.Get());
    const bool hasBlock = h.Get() && *h.Get();

    FUZZ_CHECK(ArrayCount(array) == (hasBlock ? count : -1));
    const int32_t wanted = in.ConsumeBool()
                               ? int32_t(std::clamp<int64_t>(int64_t{count} + in.ConsumeIntegralInRange(-1, 1), kMin, kMax))
                               : EdgeValue(in);
    FUZZ_CHECK(ArrayHolds(array, wanted) == (wanted >= 0 && hasBlock && count >= wanted));

    // The width: an element width of the transfers, or any; the new count
    // near the largest that the width allows, or any.
    const int32_t width = in.ConsumeBool() ? in.PickValueInArray<int32_t>({0, 1, 2, 4, 8}) : EdgeValue(in);
    int32_t newCount = EdgeValue(in);
    if (width > 0 && in.ConsumeBool())
        newCount = (kMax - 4) / width + in.ConsumeIntegralInRange(-1, 1);
    const int64_t bytes = int64_t{newCount} * width;
    const bool fits = newCount >= 0 && width >= 0 && bytes + 4 <= kMax;

    const Bytes before = h.Get() ? h.handle->Bytes() : Bytes();
    MaybeRefuse(in);
    const bool resized = ResizeArray(array, newCount, width);
    if (!fits || width == 0) {
        FUZZ_CHECK(!resized && nativeengine::TakeRequests().empty());
        nativeengine::TakeRefusal();
        FUZZ_CHECK(!h.Get() || h.handle->Bytes() == before);
        return;
    }
    CheckResize(h, before, bytes, resized, 4);
    if (resized) {
        FUZZ_CHECK(ArrayCount(array) == newCount);
        FUZZ_CHECK(ArrayHolds(array, newCount) && !ArrayHolds(array, newCount + 1));
    }
}

void CheckCluster(FuzzedDataProvider& in)
{
    const int16_t status = in.ConsumeBool() ? in.ConsumeIntegralInRange<int16_t>(-5, 5)
                                            : in.ConsumeIntegral<int16_t>();
    const int16_t group = in.ConsumeBool() ? in.ConsumeIntegralInRange<int16_t>(0, 13)
                                           : in.ConsumeIntegral<int16_t>();
    const std::string source = in.ConsumeRandomLengthString(40).c_str();
    const Bytes old = nativeengine::StringBlock("earlier");
    const bool noSource = in.ConsumeIntegralInRange(0, 9) == 0;
    Handle sourceHandle(&old);
    auto sourceString = noSource ? nullptr : reinterpret_cast<HostStringHandle>(sourceHandle.get());
    HostErrorCluster cluster{uint8_t{in.ConsumeBool()}, in.ConsumeIntegral<int32_t>(), sourceString};
    clustermodel::Cluster expected{cluster.status, cluster.code, "earlier"};
    MaybeRefuse(in);

    const int16_t code = SetErrorCluster(status, group, source.c_str(), &cluster);
    const bool refused = nativeengine::TakeRefusal();
    nativeengine::TakeRequests();
    expected = clustermodel::Report(expected, status, group, source, !noSource && !refused);
    FUZZ_CHECK(code == clustermodel::Code(status, group) && cluster.code == code);
    FUZZ_CHECK(cluster.status == expected.status && cluster.source == sourceString);
    std::string text;
    FUZZ_CHECK(nativeengine::StringOf(sourceHandle.Bytes(), &text) && text == (noSource ? "earlier" : expected.source));
    if (!noSource)
        FUZZ_CHECK(SourceIs(&cluster, source.c_str()) == (expected.source == source));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: CheckResizeHandle(in); break;
        case 1: CheckWriteString(in); break;
        case 2: CheckCutText(in); break;
        case 3: CheckTakeText(in); break;
        case 4: CheckArray(in); break;
        default: CheckCluster(in); break;
        }
    }
    nativeengine::TakeRefusal();
    nativeengine::TakeRequests();
    return 0;
}
