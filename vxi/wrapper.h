// The steps that every driver wrapper shares, made from a description of
// its host arguments: the ensure step and early return, the conversion of
// each argument into driver words, the call, the outputs, the report in the
// program's error cluster and the result.
#pragma once

#include "driver.h"
#include "error_cluster.h"
#include "event_handlers.h"
#include "library.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

namespace zwvxi {

// What the library reports for a call that it refuses itself (an argument
// it cannot pass safely, memory the engine or the heap cannot give).
constexpr int16_t kCallRefused = -1;

enum class Result {
    Status,       // the driver status
    Code,         // the code written to the cluster
    QueryOnNone,  // handler query: reports only when no handler is installed
    QueryAlways,  // handler query: reports every time
};

struct WrapperInfo {
    int16_t group;
    const char* source;
    Result result;
};

// Reports the call's outcome as the wrapper's result style asks and returns
// the wrapper's result. result is the driver's whole 32-bit result, ensured
// the ensure step's, written false when an output could not be stored.
int16_t ReportCall(const WrapperInfo& info, uint32_t result, int16_t ensured, bool written,
                   HostErrorCluster* cluster);

// ---- Host argument kinds. Each is made from the argument after the early
// return, puts kWords driver words, and stores its output after the call
// (Finish: false when the output could not be stored).

// A kind whose call leaves the library nothing to store afterwards.
struct NothingToStore {
    bool Finish(uint32_t) { return true; }
};

// A scalar that the engine passes by pointer, widened to one word: signed
// values with their sign, unsigned ones (Booleans, masks) with zeros.
template <typename T>
struct Scalar : NothingToStore {
    using Host = const T*;
    static constexpr int kWords = 1;
    explicit Scalar(Host p) : word(static_cast<uint32_t>(*p)) {}
    void Put(uint32_t* w) const { *w = word; }
    uint32_t word;
};

using Int16 = Scalar<int16_t>;
using Int32 = Scalar<int32_t>;
using Bool8 = Scalar<uint8_t>;    // a 16-bit value, 0 or the byte
using Mask16 = Scalar<uint16_t>;

struct Out : NothingToStore {   // the program's variable, which the driver writes
    using Host = void*;
    static constexpr int kWords = 1;
    explicit Out(Host p) : word(Word(p)) {}
    void Put(uint32_t* w) const { *w = word; }
    uint32_t word;
};

// A text into the driver: at most the 15 characters that the 16-byte buffer
// holds (a longer text is cut, a negative count counts as 0), terminated.
struct TextIn : NothingToStore {
    using Host = HostStringHandle;
    static constexpr int kWords = 1;
    static constexpr int32_t kBufferBytes = 16;
    explicit TextIn(Host string);
    void Put(uint32_t* w) const { *w = Word(buffer); }
    char buffer[kBufferBytes];
};

// A text from the driver, taken only when the status is 0. The driver
// writes into a zeroed buffer larger than its field, whose last byte is
// forced to a terminator, so at most kBufferBytes - 1 characters are taken.
struct TextOut {
    using Host = HostStringHandle;
    static constexpr int kWords = 1;
    static constexpr int32_t kBufferBytes = 256;
    explicit TextOut(Host string) : string(string) {}
    void Put(uint32_t* w) const { *w = Word(buffer); }
    bool Finish(uint32_t result);
    HostStringHandle string;
    char buffer[kBufferBytes] = {};
};

// A byte string passed in place: the address of its first byte and its count.
struct Bytes : NothingToStore {
    using Host = HostStringHandle;
    static constexpr int kWords = 2;
    explicit Bytes(Host string) : address(Word((*string)->str)), count(static_cast<uint32_t>((*string)->cnt)) {}
    void Put(uint32_t* w) const { w[0] = address; w[1] = count; }
    uint32_t address, count;
};

// The int32 that receives a handler query's whole result; passes no word.
struct HandlerOut {
    using Host = int32_t*;
    static constexpr int kWords = 0;
    explicit HandlerOut(Host p) : out(p) {}
    void Put(uint32_t*) const {}
    bool Finish(uint32_t result) { *out = static_cast<int32_t>(result); return true; }
    int32_t* out;
};

struct Cluster : NothingToStore {   // the program's error cluster; passes no word
    using Host = HostErrorCluster*;
    static constexpr int kWords = 0;
    explicit Cluster(Host) {}
    void Put(uint32_t*) const {}
};

// ---- What a wrapper calls with its words.

template <Entry E>
struct DriverCall {
    template <size_t N>
    static uint32_t Invoke(const std::array<uint32_t, N>& words)
    {
        return std::apply([](auto... w) { return CallDriver<E>(w...); }, words);
    }
};

template <int32_t Kind>
struct KindHandlerCall {
    static uint32_t Invoke(const std::array<uint32_t, 1>& w)
    {
        return static_cast<uint16_t>(SetKindHandler(Kind, 0, static_cast<int32_t>(w[0])));
    }
    static uint32_t Invoke(const std::array<uint32_t, 2>& w)
    {
        return static_cast<uint16_t>(
            SetKindHandler(Kind, static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1])));
    }
};

// ---- A wrapper: the call policy and its host argument kinds in order.

template <typename Call, typename... Kinds>
struct Wrapper {
    static_assert((0 + ... + std::is_same_v<Kinds, Cluster>) == 1, "a wrapper takes one error cluster");

    template <size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<typename Kinds::Host...>>;

    static constexpr size_t kWords = (0 + ... + Kinds::kWords);

    static int16_t Run(const WrapperInfo& info, typename Kinds::Host... args)
    {
        HostErrorCluster* cluster = nullptr;
        ([&] {
            if constexpr (std::is_same_v<Kinds, Cluster>)
                cluster = args;
        }(), ...);
        int16_t ensured;
        if (!EnsureAndProceed(cluster, ensured))
            return ensured;

        std::tuple<Kinds...> bound(args...);
        std::array<uint32_t, kWords> words{};
        std::apply([&](const auto&... kind) {
            uint32_t* at = words.data();
            ((kind.Put(at), at += std::decay_t<decltype(kind)>::kWords), ...);
        }, bound);
        uint32_t result = Call::Invoke(words);
        bool written = std::apply([&](auto&... kind) { return (true & ... & kind.Finish(result)); }, bound);
        return ReportCall(info, result, ensured, written, cluster);
    }
};

} // namespace zwvxi
