// The wrappers that follow the wrapper steps, made from wrappers.inc: each
// row becomes one cdecl export whose parameters are its host argument kinds.
#include "wrapper.h"

#include "host_data.h"

namespace zwvxi {

// Runs while Run builds its argument tuple, after the ensure step. Put later passes the address of
// this object's own buffer, so the object must stay in that tuple until the driver returns.
TextIn::TextIn(Host string)
{
    CutText(string, buffer, kBufferBytes);
}

bool TextOut::Finish(uint32_t result)
{
    // True here means nothing failed to store, so ReportCall still reports the driver's own status
    // instead of a refusal.
    if (DriverStatus(result) != 0)
        return true;   // the string keeps its old text
    return TakeText(buffer, kBufferBytes, string);
}

int16_t ReportCall(const WrapperInfo& info, uint32_t result, int16_t ensured, bool written,
                   HostErrorCluster* cluster)
{
    switch (info.result) {
    case Result::QueryOnNone:
        // The whole 32-bit result is tested, since a nonzero value such as 0x00410000 has a zero
        // low half. With a handler installed, the cluster is left as the ensure step left it.
        if (result != 0)
            return ensured;
        SetErrorCluster(-1, info.group, info.source, cluster);
        return -1;
    case Result::QueryAlways: {
        int16_t status = result != 0 ? ensured : int16_t{-1};
        SetErrorCluster(status, info.group, info.source, cluster);
        return status;
    }
    case Result::Status:
    case Result::Code:
    default: {
        // TextOut fails only after status 0, so the refusal never hides a driver error.
        int16_t status = written ? DriverStatus(result) : kCallRefused;
        int16_t code = SetErrorCluster(status, info.group, info.source, cluster);
        return info.result == Result::Code ? code : status;
    }
    }
}

} // namespace zwvxi

// Export parameter lists: a0 ... a(n-1), typed by the row's host kinds.
#define VXI_COUNT(...) VXI_COUNT_(__VA_ARGS__, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
// The kinds push the descending numbers right, and the tenth argument is the count: three kinds
// fill a1 to a3, 9 down to 4 fill a4 to a9, and n is 3. This holds for one to nine kinds; a longer
// row needs the count, VXI_P and VXI_A lists extended together.
#define VXI_COUNT_(a1, a2, a3, a4, a5, a6, a7, a8, a9, n, ...) n
#define VXI_CAT(a, b) VXI_CAT_(a, b)
// The extra level lets VXI_COUNT expand before ## pastes, giving VXI_P3 rather than
// VXI_PVXI_COUNT.
#define VXI_CAT_(a, b) a##b
#define VXI_P1(R) R::Arg<0> a0
#define VXI_P2(R) VXI_P1(R), R::Arg<1> a1
#define VXI_P3(R) VXI_P2(R), R::Arg<2> a2
#define VXI_P4(R) VXI_P3(R), R::Arg<3> a3
#define VXI_P5(R) VXI_P4(R), R::Arg<4> a4
#define VXI_P6(R) VXI_P5(R), R::Arg<5> a5
#define VXI_P7(R) VXI_P6(R), R::Arg<6> a6
#define VXI_P8(R) VXI_P7(R), R::Arg<7> a7
#define VXI_P9(R) VXI_P8(R), R::Arg<8> a8
#define VXI_A1 a0
#define VXI_A2 VXI_A1, a1
#define VXI_A3 VXI_A2, a2
#define VXI_A4 VXI_A3, a3
#define VXI_A5 VXI_A4, a4
#define VXI_A6 VXI_A5, a5
#define VXI_A7 VXI_A6, a6
#define VXI_A8 VXI_A7, a7
#define VXI_A9 VXI_A8, a8

// The row's alias must already exist in zwvxi::rows, where it can share the export's name without
// clashing.
#define VXI_EXPORT(name, group, source, result, ...)                                               \
    extern "C" int16_t __cdecl name(VXI_CAT(VXI_P, VXI_COUNT(__VA_ARGS__))(zwvxi::rows::name))     \
    {                                                                                              \
        static constexpr zwvxi::WrapperInfo info{group, source, zwvxi::Result::result};            \
        return zwvxi::rows::name::Run(info, VXI_CAT(VXI_A, VXI_COUNT(__VA_ARGS__)));               \
    }

#define VXI_CALL(name, entry, group, source, result, ...)                                          \
    namespace zwvxi::rows {                                                                        \
    using name = Wrapper<DriverCall<Entry::entry>, __VA_ARGS__>;                                   \
    }                                                                                              \
    VXI_EXPORT(name, group, source, result, __VA_ARGS__)

// A row whose kinds give one word sets the handler with 0 as the middle argument of
// SetKindHandler; two words supply both.
#define VXI_SET_HANDLER(name, kind, group, source, ...)                                            \
    namespace zwvxi::rows {                                                                        \
    using name = Wrapper<KindHandlerCall<kind>, __VA_ARGS__>;                                      \
    }                                                                                              \
    VXI_EXPORT(name, group, source, Status, __VA_ARGS__)

// Expands to nothing, so such a row adds neither alias nor export here.
#define VXI_OWN(name)

using namespace zwvxi;   // the kinds named in the rows
#include "wrappers.inc"
