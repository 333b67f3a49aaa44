// Every wrapper through its export, called as the engine calls it (cdecl,
// 32-bit words) with distinct argument values: the one driver call it makes
// (entry, argument words in order and width), what it leaves in the error
// cluster and what it returns. And the early return: with an incoming error
// or without the driver library, a wrapper calls nothing and reads none of
// its other arguments (they point nowhere). The expectations are typed here,
// wrapper by wrapper, independently of the library's own table, so that a
// wrong row in that table shows.
#include "vxi_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace vxitest;

namespace {

enum Style {
    kStatus,       // returns the driver status
    kCode,         // returns the code it wrote
    kQueryOnNone,  // handler query, reports only when none is installed
    kQueryAlways,  // handler query, reports every time
    kOwn,          // irregular: its calls are checked one by one below
};

// Host argument kinds, one letter each:
//   h int16 (pointer; sign-extended word)    l int32 (pointer)
//   b uint8 (pointer; zero-extended word)     m 16-bit mask (pointer; zero-extended)
//   v int16 handler selector (its 16 bits as the word)
//   o output (the pointer itself)             q handler query output (no word)
//   t text in (a string handle; the address of the library's buffer)
//   u text out (as t)                         s bytes (address of the string's bytes, then its count)
//   a array (irregular wrappers only)         c the error cluster (no word)
struct WrapperCase {
    const char* name;
    const char* entry;   // the driver entry (set handlers: the kind's setter)
    int group;
    const char* source;
    Style style;
    const char* kinds;
};

const WrapperCase kWrappers[] = {
    {"fSetDevInfoShort", "SetDevInfoShort", 2, "SetDevInfoShort", kCode, "hhhc"},
    {"fSetDevInfoLong", "SetDevInfoLong", 2, "SetDevInfoLong", kCode, "hhlc"},
    {"fSetDevInfoStr", "SetDevInfoStr", 2, "SetDevInfoStr", kCode, "hhtc"},
    {"fGetDevInfoShort", "GetDevInfoShort", 2, "GetDevInfoShort", kCode, "hhoc"},
    {"fGetDevInfoLong", "GetDevInfoLong", 2, "GetDevInfoLong", kCode, "hhoc"},
    {"fGetDevInfoStr", "GetDevInfoStr", 2, "GetDevInfoStr", kStatus, "hhuc"},
    {"fCreateDevInfo", "CreateDevInfo", 2, "CreateDevInfo", kStatus, "hc"},
    {"fFindDevLA", "FindDevLA", 2, "FindDevLa", kStatus, "thhhhhhoc"},

    {"fWSwrt", "WSwrt", 3, "WSwrt", kStatus, "hshoc"},
    {"fWSrd", "WSrd", 3, "WSrd", kOwn, "hslhoc"},
    {"fWScmd", "WScmd", 3, "WScmd", kStatus, "hhboc"},
    {"fWSresp", "WSresp", 3, "WSresp", kStatus, "hoc"},
    {"fWSLcmd", "WSLcmd", 3, "WSLcmd", kStatus, "hlboc"},
    {"fWSLresp", "WSLresp", 3, "WSLresp", kStatus, "hoc"},
    {"fWSEcmd", "WSEcmd", 3, "WSEcmd", kStatus, "hhlboc"},
    {"fWSsetTmo", "WSsetTmo", 3, "WSsetTmo", kStatus, "loc"},
    {"fWSgetTmo", "WSgetTmo", 3, "WSgetTmo", kStatus, "oc"},
    {"fWStrg", "WStrg", 3, "WStrg", kStatus, "hc"},
    {"fWSclr", "WSclr", 3, "WSclr", kStatus, "hc"},
    {"fWSabort", "WSabort", 3, "WSabort", kStatus, "hhc"},

    {"fWSSenable", "WSSenable", 4, "WSSenable", kStatus, "c"},
    {"fWSSdisable", "WSSdisable", 4, "WSSdisable", kStatus, "c"},
    {"fWSSrd", "WSSrd", 4, "WSSrd", kOwn, "lhc"},
    {"fWSSwrt", "WSSwrt", 4, "WSSwrt", kStatus, "shc"},
    {"fWSSsendResp", "WSSsendResp", 4, "WSSsendResp", kStatus, "hc"},
    {"fWSSnoResp", "WSSnoResp", 4, "WSSnoResp", kStatus, "c"},
    {"fWSSLsendResp", "WSSLsendResp", 4, "WSSLsendResp", kStatus, "lc"},
    {"fWSSLnoResp", "WSSLnoResp", 4, "WSSLnoResp", kStatus, "c"},
    {"fWSSabort", "WSSabort", 4, "WSSabort", kStatus, "hc"},
    {"fGenProtError", "GenProtError", 4, "GenProtError", kStatus, "hc"},
    {"fRespProtError", "RespProtError", 4, "RespProtError", kStatus, "c"},
    {"fSetWSSwrtHandler", "SetWSSwrtHandler", 4, "SetWSSwrtHandler", kStatus, "lc"},
    {"fSetWSSrdHandler", "SetWSSrdHandler", 4, "SetWSSrdHandler", kStatus, "lc"},
    {"fSetWSScmdHandler", "SetWSScmdHandler", 4, "SetWSScmdHandler", kStatus, "lc"},
    {"fSetWSSLcmdHandler", "SetWSSLcmdHandler", 4, "SetWSSLcmdHandler", kStatus, "lc"},
    {"fSetWSSEcmdHandler", "SetWSSEcmdHandler", 4, "SetWSSEcmdHandler", kStatus, "lc"},
    {"fGetWSSwrtHandler", "GetWSSwrtHandler", 4, "GetWSSwrtHandler", kQueryOnNone, "qc"},
    {"fGetWSSrdHandler", "GetWSSrdHandler", 4, "GetWssrdHandler", kQueryOnNone, "qc"},
    {"fGetWSScmdHandler", "GetWSScmdHandler", 4, "GetWSScmdHandler", kQueryOnNone, "qc"},
    {"fGetWSSLcmdHandler", "GetWSSLcmdHandler", 4, "GetWSSLcmdHandler", kQueryOnNone, "qc"},
    {"fGetWSSEcmdHandler", "GetWSSEcmdHandler", 4, "GetWSSEcmdHandler", kQueryOnNone, "qc"},

    {"fMapVXIAddress", "MapVXIAddress", 5, "MapVXIAddress", kOwn, "hlloolooc"},
    {"fGetWindowRange", "GetWindowRange", 5, "GetWindowRange", kStatus, "looc"},
    {"fGetByteOrder", "GetByteOrder", 5, "GetByteOrder", kStatus, "loc"},
    {"fSetByteOrder", "SetByteOrder", 5, "SetByteOrder", kStatus, "lhc"},
    {"fGetPrivilege", "GetPrivilege", 5, "GetPrivilege", kStatus, "loc"},
    {"fSetPrivilege", "SetPrivilege", 5, "SetPrivilege", kStatus, "lhc"},
    {"fGetContext", "GetContext", 5, "GetContext", kStatus, "loc"},
    {"fSetContext", "SetContext", 5, "SetContext", kStatus, "llc"},
    {"fUnMapVXIAddress", "UnMapVXIAddress", 5, "UnMapVXIAddress", kStatus, "lc"},
    {"fVXIpeek", "VXIpeek", 5, "", kOwn, "lhoc"},
    {"fVXIpoke", "VXIpoke", 5, "VXIpoke", kOwn, "lhlc"},
    {"fGetVXIbusStatus", "GetVXIbusStatus", 5, "GETVXIbusStatus", kStatus, "hoc"},
    {"fGetVXIbusStatusInd", "GetVXIbusStatusInd", 5, "GETVXIbusStatusInd", kStatus, "hhoc"},

    {"fVXIin", "VXIin", 6, "VXIin", kCode, "hlhoc"},
    {"fVXIout", "VXIout", 6, "VXIout", kCode, "hlhlc"},
    {"fVXIinReg", "VXIinReg", 6, "VXIinReg", kStatus, "hhoc"},
    {"fVXIoutReg", "VXIoutReg", 6, "VXIoutReg", kStatus, "hhhc"},
    {"fVXImove", "VXImove", 6, "VXImove", kOwn, "hlaaahlaaalhc"},

    {"fVXIinLR", "VXIinLR", 7, "VXIinLR", kStatus, "hhoc"},
    {"fVXIoutLR", "VXIoutLR", 7, "VXIoutLR", kStatus, "hhlc"},
    {"fReadMODID", "ReadMODID", 7, "ReadMODID", kStatus, "oc"},
    {"fSetMODID", "SetMODID", 7, "SetMODID", kStatus, "hhc"},
    {"fGetMyLA", "GetMyLA", 7, "", kOwn, "oc"},

    {"fVXImemAlloc", "VXImemAlloc", 8, "VXImemAlloc", kStatus, "looc"},
    {"fVXImemCopy", "VXImemCopy", 8, "VXImemCopy", kOwn, "hhlaaalaaca"},
    {"fVXImemFree", "VXImemFree", 8, "VXImemFree", kStatus, "lc"},

    {"fSignalDeq", "SignalDeq", 9, "SignalDeq", kStatus, "hloc"},
    {"fSignalEnq", "SignalEnq", 9, "SignalEnq", kStatus, "hc"},
    {"fSignalJam", "SignalJam", 9, "SignalJam", kStatus, "hc"},
    {"fEnableSignalInt", "EnableSignalInt", 9, "EnableSignalInt", kStatus, "c"},
    {"fDisableSignalInt", "DisableSignalInt", 9, "DisableSignalInt", kStatus, "c"},
    {"fRouteSignal", "RouteSignal", 9, "RouteSignal", kStatus, "hlc"},
    {"fWaitForSignal", "WaitForSignal", 9, "WaitForSignal", kStatus, "hllooc"},
    {"fSetSignalHandler", "SetSignalHandler", 9, "SetSignalHandler", kStatus, "vlc"},
    {"fGetSignalHandler", "GetSignalHandler", 9, "GetSignalHandler", kQueryOnNone, "hqc"},

    {"fAcknowledgeVXIint", "AcknowledgeVXIint", 10, "AcknowledgeVXIint", kStatus, "hhoc"},
    {"fEnableVXIint", "EnableVXIint", 10, "EnableVXIint", kStatus, "hhc"},
    {"fDisableVXIint", "DisableVXIint", 10, "DisableVXIint", kStatus, "hhc"},
    {"fEnableVXItoSignalInt", "EnableVXItoSignalInt", 10, "EnableVXItoSignalInt", kStatus, "hhc"},
    {"fDisableVXItoSignalInt", "DisableVXItoSignalInt", 10, "DisableVXItoSignalInt", kStatus, "hhc"},
    {"fRouteVXIint", "RouteVXIint", 10, "RouteVXIint", kStatus, "hhc"},
    {"fVXIintAcknowledgeMode", "VXIintAcknowledgeMode", 10, "VXIintAcknowledgeMode", kStatus, "hhc"},
    {"fAssertVXIint", "AssertVXIint", 10, "AssertVXIint", kStatus, "hhlc"},
    {"fDeAssertVXIint", "DeAssertVXIint", 10, "DeAssertVXIint", kStatus, "hhc"},
    {"fSetVXIintHandler", "SetVXIintHandler", 10, "SetVXIintHandler", kStatus, "mlc"},
    {"fGetVXIintHandler", "GetVXIintHandler", 10, "GetVXIintHandler", kQueryAlways, "hqc"},

    {"fSrcTrig", "SrcTrig", 11, "SrcTrig", kStatus, "hhhlc"},
    {"fEnableTrigSense", "EnableTrigSense", 11, "EnableTrigSense", kStatus, "hhhc"},
    {"fDisableTrigSense", "DisableTrigSense", 11, "DisableTrigSense", kStatus, "hhc"},
    {"fAcknowledgeTrig", "AcknowledgeTrig", 11, "AcknowledgeTrig", kStatus, "hhc"},
    {"fWaitForTrig", "WaitForTrig", 11, "WaitForTrig", kStatus, "hhlc"},
    {"fMapTrigToTrig", "MapTrigToTrig", 11, "MapTrigToTrig", kStatus, "hhhhc"},
    {"fUnMapTrigToTrig", "UnMapTrigToTrig", 11, "UnMapTrigToTrig", kStatus, "hhhc"},
    {"fTrigAssertConfig", "TrigAssertConfig", 11, "TrigAssertConfig", kStatus, "hhhc"},
    {"fTrigCntrConfig", "TrigCntrConfig", 11, "TrigCntrConfig", kStatus, "hhhhc"},
    {"fTrigExtConfig", "TrigExtConfig", 11, "TrigExtConfig", kStatus, "hhhc"},
    {"fTrigTickConfig", "TrigTickConfig", 11, "TrigTickConfig", kStatus, "hhhhhc"},
    {"fSetTrigHandler", "SetTrigHandler", 11, "SetTrigHandler", kStatus, "mlc"},
    {"fGetTrigHandler", "GetTrigHandler", 11, "GetTrigHandler", kQueryAlways, "hqc"},

    {"fEnableACfail", "EnableACfail", 12, "EnableACfail", kStatus, "hc"},
    {"fDisableACfail", "DisableACfail", 12, "DisableACfail", kStatus, "hc"},
    {"fEnableSoftReset", "EnableSoftReset", 12, "EnableSoftReset", kStatus, "c"},
    {"fDisableSoftReset", "DisableSoftReset", 12, "DisableSoftReset", kStatus, "c"},
    {"fEnableSysfail", "EnableSysfail", 12, "EnableSysfail", kStatus, "hc"},
    {"fDisableSysfail", "DisableSysfail", 12, "DisableSysfail", kStatus, "hc"},
    {"fEnableSysreset", "EnableSysreset", 12, "EnableSysreset", kStatus, "hc"},
    {"fDisableSysreset", "DisableSysreset", 12, "DisableSysreset", kStatus, "hc"},
    {"fAssertSysreset", "AssertSysreset", 12, "AssertSysreset", kStatus, "hhc"},
    {"fSetACfailHandler", "SetACfailHandler", 12, "SetACfailHandler", kStatus, "lc"},
    {"fSetBusErrorHandler", "SetBusErrorHandler", 12, "SetBusErrorHandler", kStatus, "lc"},
    {"fSetSoftResetHandler", "SetSoftResetHandler", 12, "SetSoftResetHandler", kStatus, "lc"},
    {"fSetSysfailHandler", "SetSysfailHandler", 12, "SetSysfailHandler", kStatus, "lc"},
    {"fSetSysresetHandler", "SetSysresetHandler", 12, "SetSysresetHandler", kStatus, "lc"},
    {"fGetACfailHandler", "GetACfailHandler", 12, "GetACfailHandler", kQueryAlways, "qc"},
    {"fGetBusErrorHandler", "GetBusErrorHandler", 12, "GetBusErrorHandler", kQueryAlways, "qc"},
    {"fGetSoftResetHandler", "GetSoftResetHandler", 12, "GetSoftResetHandler", kQueryAlways, "qc"},
    {"fGetSysfailHandler", "GetSysfailHandler", 12, "GetSysfailHandler", kQueryAlways, "qc"},
    {"fGetSysresetHandler", "GetSysresetHandler", 12, "GetSysresetHandler", kQueryAlways, "qc"},

    {"fMapTTLtrig", "MapTTLtrig", 13, "MapTTLtrig", kStatus, "hhhc"},
    {"fMapECLtrig", "MapECLtrig", 13, "MapECLtrig", kStatus, "hhhc"},
    {"fMapVXIint", "MapVXIint", 13, "MapVXIint", kStatus, "hhhc"},
    {"fMapUtilBus", "MapUtilBus", 13, "MapUtilBus", kStatus, "hhc"},
};

// Calls an export as a cdecl caller; false when it removed arguments itself
// or did not keep the registers a C caller expects kept. (A cdecl callee
// may reuse its own argument slots.)
bool CallExport(void* fn, const std::vector<uint32_t>& words, int16_t* result)
{
    uint32_t r = 0;
    int kept = zwtest::CallCdeclChecked(fn, words.data(), static_cast<int>(words.size()), &r);
    *result = static_cast<int16_t>(r);
    return kept == 0 || kept == 3;
}

// One call's arguments with the driver words they must become. Values
// differ per position; int16 values are negative and uint8 and mask values
// have their top bit set, so that a wrong widening shows.
class SentinelCall {
public:
    SentinelCall(const WrapperCase& w, ErrorCluster* cluster)
    {
        for (int i = 0; w.kinds[i]; ++i)
            Add(w.kinds[i], i, cluster);
    }
    ~SentinelCall()
    {
        for (HostStringHandle h : strings_)
            DSDisposeHandle(reinterpret_cast<HostHandle>(h));
    }
    SentinelCall(const SentinelCall&) = delete;
    SentinelCall& operator=(const SentinelCall&) = delete;

    const std::vector<uint32_t>& HostWords() const { return host_; }
    HostStringHandle TextOut() const { return textOut_; }
    // What a handler query stored in its output.
    int32_t QueryValue() const
    {
        int32_t v;
        std::memcpy(&v, reinterpret_cast<void*>(static_cast<uintptr_t>(queryCell_)), 4);
        return v;
    }

    // Empty when the logged words are what the arguments must become.
    std::string Mismatch(const std::vector<uint32_t>& logged) const
    {
        if (logged.size() != driver_.size())
            return "word count " + std::to_string(logged.size()) + ", expected " + std::to_string(driver_.size());
        for (size_t i = 0; i < logged.size(); ++i) {
            bool ok = anyAddress_[i] ? logged[i] != 0 : logged[i] == driver_[i];
            if (!ok) {
                char text[96];
                std::snprintf(text, sizeof text, "word %u is 0x%08X, expected 0x%08X", static_cast<unsigned>(i),
                              logged[i], driver_[i]);
                return text;
            }
        }
        return "";
    }

private:
    template <typename T>
    uint32_t Keep(T value)
    {
        auto cell = std::make_unique<uint8_t[]>(16);
        std::memset(cell.get(), 0xA5, 16);   // a read wider than the value takes these
        std::memcpy(cell.get(), &value, sizeof value);
        uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell.get()));
        cells_.push_back(std::move(cell));
        return word;
    }
    void Expect(uint32_t word, bool anyAddress = false)
    {
        driver_.push_back(word);
        anyAddress_.push_back(anyAddress);
    }
    static uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

    void Add(char kind, int i, ErrorCluster* cluster)
    {
        switch (kind) {
        case 'h': {
            int16_t v = static_cast<int16_t>(-0x1234 - 0x111 * i);
            host_.push_back(Keep(v));
            Expect(static_cast<uint32_t>(int32_t{v}));
            break;
        }
        case 'v': {
            int16_t v = static_cast<int16_t>(-0x0200 - i);
            host_.push_back(Keep(v));
            Expect(static_cast<uint16_t>(v));
            break;
        }
        case 'l': {
            int32_t v = 0x10203040 + 0x01010101 * i;
            host_.push_back(Keep(v));
            Expect(static_cast<uint32_t>(v));
            break;
        }
        case 'b':
            host_.push_back(Keep(static_cast<uint8_t>(0x80 + i)));
            Expect(0x80u + i);
            break;
        case 'm':
            host_.push_back(Keep(static_cast<uint16_t>(0xF000 + i)));
            Expect(0xF000u + i);
            break;
        case 'o': {
            uint32_t out = Keep(uint32_t{0});
            host_.push_back(out);
            Expect(out);
            break;
        }
        case 'q': {
            queryCell_ = Keep(int32_t{0x0BADF00D});
            host_.push_back(queryCell_);
            break;
        }
        case 't': {
            HostStringHandle h = NewString(std::string(1, 'T').append(std::to_string(i)));
            strings_.push_back(h);
            host_.push_back(Word(h));
            Expect(0, true);
            break;
        }
        case 'u':
            textOut_ = NewString("old");
            strings_.push_back(textOut_);
            host_.push_back(Word(textOut_));
            Expect(0, true);
            break;
        case 's': {
            HostStringHandle h = NewString(std::string("bytes #").append(std::to_string(i)));
            strings_.push_back(h);
            host_.push_back(Word(h));
            Expect(Word((*h)->str));
            Expect(static_cast<uint32_t>((*h)->cnt));
            break;
        }
        case 'c':
            host_.push_back(Word(cluster));
            break;
        default:
            break;
        }
    }

    std::vector<uint32_t> host_, driver_;
    std::vector<bool> anyAddress_;
    std::vector<std::unique_ptr<uint8_t[]>> cells_;
    std::vector<HostStringHandle> strings_;
    HostStringHandle textOut_ = nullptr;
    uint32_t queryCell_ = 0;
};

#define CASE_REQUIRE(cond)                                                                    \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s (%s:%d): failed: %s\n", w.name, __FILE__, __LINE__, #cond); \
            return __LINE__;                                                                  \
        }                                                                                     \
    } while (0)

// Calls the wrapper as a cdecl caller: it must make one driver call, of its
// entry with the words that its arguments become.
int CallOnce(const Library& lib, const DriverDouble& driver, const WrapperCase& w, const SentinelCall& call,
             int16_t* result)
{
    size_t before = driver.CallLog().size();
    CASE_REQUIRE(CallExport(lib.Export<void*>(w.name), call.HostWords(), result));
    auto log = driver.CallLog();
    CASE_REQUIRE(log.size() == before + 1 && log.back().entry == w.entry);
    std::string mismatch = call.Mismatch(log.back().args);
    if (!mismatch.empty())
        std::fprintf(stderr, "%s: %s\n", w.name, mismatch.c_str());
    CASE_REQUIRE(mismatch.empty());
    return 0;
}

// One call with the entry's status scripted: the words, the cluster and the result.
int CheckStatusCall(const Library& lib, const DriverDouble& driver, const WrapperCase& w, int16_t status)
{
    Cluster cluster(0, 11, "prior");
    SentinelCall call(w, &cluster.c);
    driver.ScriptStatus(w.entry, status, 1);
    int16_t result = 0;
    if (int failed = CallOnce(lib, driver, w, call, &result))
        return failed;
    int32_t code = status >= 0 ? status + GroupBase(w.group) : status - GroupBase(w.group);
    if (status >= 0)
        CASE_REQUIRE(cluster.Is(0, code, "prior"));
    else
        CASE_REQUIRE(cluster.Is(1, code, w.source));
    CASE_REQUIRE(result == (w.style == kCode ? code : status));
    if (call.TextOut()) {
        // The plain driver wrote nothing: a status of 0 takes the empty text.
        if (status == 0)
            CASE_REQUIRE(Text(call.TextOut()).empty() && BlockSize(call.TextOut()) == 4);
        else
            CASE_REQUIRE(Text(call.TextOut()) == "old");
    }
    return 0;
}

// A handler query with the getter's whole result scripted.
int CheckQueryCall(const Library& lib, const DriverDouble& driver, const WrapperCase& w, uint32_t handler)
{
    Cluster cluster(0, 11, "prior");
    SentinelCall call(w, &cluster.c);
    driver.ScriptResult(w.entry, handler, 1);
    int16_t result = 0;
    if (int failed = CallOnce(lib, driver, w, call, &result))
        return failed;
    CASE_REQUIRE(call.QueryValue() == static_cast<int32_t>(handler));
    if (handler == 0) {
        CASE_REQUIRE(result == -1);
        CASE_REQUIRE(cluster.Is(1, -1 - GroupBase(w.group), w.source));
    } else {
        CASE_REQUIRE(result == 0);
        CASE_REQUIRE(cluster.Is(0, w.style == kQueryAlways ? GroupBase(w.group) : 11, "prior"));
    }
    return 0;
}

// The words of a call that must read no argument but the cluster: the
// cluster's address, and for every other argument an address with no memory there.
std::vector<uint32_t> UnreadableWords(const WrapperCase& w, ErrorCluster* cluster)
{
    std::vector<uint32_t> words;
    for (int i = 0; w.kinds[i]; ++i)
        words.push_back(w.kinds[i] == 'c' ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cluster))
                                          : 0x100u + 4u * i);
    return words;
}

// An incoming error: the ensure step's 0, nothing called, nothing read or written.
int CheckEarlyReturn(const Library& lib, const DriverDouble& driver, const WrapperCase& w, int16_t expected)
{
    Cluster cluster(1, -3305, "earlier");
    std::vector<uint32_t> words = UnreadableWords(w, &cluster.c);
    size_t before = driver.Present() ? driver.CallLog().size() : 0;
    int16_t result = 0;
    CASE_REQUIRE(CallExport(lib.Export<void*>(w.name), words, &result));
    CASE_REQUIRE(result == expected);
    CASE_REQUIRE(cluster.Is(1, -3305, "earlier"));
    if (driver.Present())
        CASE_REQUIRE(driver.CallLog().size() == before);
    return 0;
}

} // namespace

ZW_SCENARIO(EveryWrapperCallsItsEntryWithItsWords)
{
    ZW_REQUIRE(std::size(kWrappers) == 123);
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    driver.PlainEntries(true);
    for (const WrapperCase& w : kWrappers) {
        ZW_REQUIRE(lib.Export<void*>(w.name) != nullptr);
        int failed = 0;
        if (w.style == kStatus || w.style == kCode) {
            for (int16_t status : {5, -7, 0})
                if ((failed = CheckStatusCall(lib, driver, w, status)) != 0)
                    return failed;
        } else if (w.style == kQueryOnNone || w.style == kQueryAlways) {
            for (uint32_t handler : {0x89ABCDEFu, 0u})
                if ((failed = CheckQueryCall(lib, driver, w, handler)) != 0)
                    return failed;
        }
    }
    return 0;
}

ZW_SCENARIO(IncomingErrorStopsEveryWrapper)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    for (const WrapperCase& w : kWrappers)
        if (int failed = CheckEarlyReturn(lib, driver, w, 0))
            return failed;
    return 0;
}

// Run in a folder without the driver library.
ZW_SCENARIO(NoDriverStopsEveryWrapper)
{
    ZW_REQUIRE(SetCurrentDirectoryA(zwtest::ExeDir().c_str()));   // the only folder searched first
    Library lib;
    ZW_REQUIRE(lib.Load());
    DriverDouble none(nullptr);
    for (const WrapperCase& w : kWrappers) {
        if (int failed = CheckEarlyReturn(lib, none, w, -32768))
            return failed;
        // With a clear cluster too: -32768, the cluster untouched, no argument read.
        Cluster cluster(0, 55, "kept");
        std::vector<uint32_t> words = UnreadableWords(w, &cluster.c);
        int16_t result = 0;
        CASE_REQUIRE(CallExport(lib.Export<void*>(w.name), words, &result));
        CASE_REQUIRE(result == -32768 && cluster.Is(0, 55, "kept"));
    }
    ZW_REQUIRE(GetModuleHandleA("qxvxint.dll") == nullptr);
    return 0;
}

namespace {

uint32_t W(const void* p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

uint32_t W16(int16_t v)
{
    return static_cast<uint32_t>(int32_t{v});
}

// The calls made since the log had `from` entries.
std::vector<DriverDouble::Call> CallsSince(const DriverDouble& driver, size_t from)
{
    auto log = driver.CallLog();
    return std::vector<DriverDouble::Call>(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
}

bool IsCall(const DriverDouble::Call& call, const char* entry, const std::vector<uint32_t>& words)
{
    return call.entry == entry && call.args == words;
}

} // namespace

ZW_SCENARIO(IrregularWrappersCallTheirEntries)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    EngineDouble engine = Engine();
    driver.PlainEntries(true);

    auto wsrd = zwtest::ProcAs<WSrdFn>(lib.module, "fWSrd");
    {
        // The string has room for what is asked before the call; it keeps
        // what the driver says it read, never more than was asked.
        struct ReadCase { int32_t asked, reported, count; int16_t status; };
        for (ReadCase c : {ReadCase{100, 10, 10, 0}, ReadCase{0, 0, 0, 0}, ReadCase{100, 250, 100, -7},
                           ReadCase{8, -5, 0, 0}}) {
            HostStringHandle string = NewString("a much longer old text than what is read");
            int16_t la = -3, mode = -2;
            int32_t received = c.reported;
            Cluster cluster(0, 11, "prior");
            driver.ScriptStatus("WSrd", c.status);
            size_t from = driver.CallLog().size();
            ZW_REQUIRE(wsrd(&la, string, &c.asked, &mode, &received, &cluster) == c.status);
            auto calls = CallsSince(driver, from);
            ZW_REQUIRE(calls.size() == 1);
            ZW_REQUIRE(IsCall(calls[0], "WSrd", {W16(la), W((*string)->str), static_cast<uint32_t>(c.asked), W16(mode), W(&received)}));
            ZW_REQUIRE((*string)->cnt == c.count && BlockSize(string) == c.count + 4);
            ZW_REQUIRE(c.status == 0 ? cluster.Is(0, 3300, "prior") : cluster.Is(1, -3307, "WSrd"));
            DSDisposeHandle(reinterpret_cast<HostHandle>(string));
        }
        // Refused without a driver call: a negative count, a string the engine cannot resize.
        HostStringHandle string = NewString("kept");
        int16_t la = 1, mode = 0;
        int32_t received = 0, negative = -1, asked = 64;
        size_t from = driver.CallLog().size();
        Cluster c1, c2;
        ZW_REQUIRE(wsrd(&la, string, &negative, &mode, &received, &c1) == -1 && c1.Is(1, -3301, "WSrd"));
        engine.FailCall("DSSetHandleSize", 1);
        ZW_REQUIRE(wsrd(&la, string, &asked, &mode, &received, &c2) == -1 && c2.Is(1, -3301, "WSrd"));
        ZW_REQUIRE(Text(string) == "kept" && BlockSize(string) == 8);
        ZW_REQUIRE(CallsSince(driver, from).empty());
        DSDisposeHandle(reinterpret_cast<HostHandle>(string));
    }

    auto wssrd = zwtest::ProcAs<WSSrdFn>(lib.module, "fWSSrd");
    {
        int32_t n = 24, zero = 0;
        int16_t mode = -9;
        size_t from = driver.CallLog().size();
        Cluster refused, failed, started, second;
        ZW_REQUIRE(wssrd(&zero, &mode, &refused) == -1 && refused.Is(1, -3401, "WSSrd"));
        ZW_REQUIRE(CallsSince(driver, from).empty());
        driver.ScriptStatus("WSSrd", -1);
        ZW_REQUIRE(wssrd(&n, &mode, &failed) == -1 && failed.Is(1, -3401, "WSSrd"));
        ZW_REQUIRE(wssrd(&n, &mode, &started) == 0 && started.Is(0, 3400, ""));   // the failed read left none pending
        ZW_REQUIRE(wssrd(&n, &mode, &second) == -2 && second.Is(1, -3402, "WSSrd"));
        auto calls = CallsSince(driver, from);
        ZW_REQUIRE(calls.size() == 2);
        for (const auto& call : calls)
            ZW_REQUIRE(call.entry == "WSSrd" && call.args.size() == 3 && call.args[0] != 0 &&
                       call.args[1] == 24 && call.args[2] == W16(mode));
    }

    auto map = zwtest::ProcAs<MapFn>(lib.module, "fMapVXIAddress");
    {
        int16_t parms = -31;
        int32_t address = 0x00C01234, timeout = 0x7000, size = 0x8000;
        int32_t window = 77, mapped = 0;
        uint32_t first = 0, last = 0;
        // Both calls succeed: the range follows, under "MapVXIAddress".
        driver.ScriptResult("MapVXIAddress", 0x00C0FFEE);
        size_t from = driver.CallLog().size();
        Cluster ok(0, 11, "prior");
        ZW_REQUIRE(map(&parms, &address, &timeout, &window, &mapped, &size, &first, &last, &ok) == 0);
        ZW_REQUIRE(ok.Is(0, 3500, "prior") && mapped == 0x00C0FFEE);
        auto calls = CallsSince(driver, from);
        ZW_REQUIRE(calls.size() == 3);
        ZW_REQUIRE(IsCall(calls[0], "MapVXIAddressSize", {0x8000}));
        ZW_REQUIRE(calls[1].entry == "MapVXIAddress" && calls[1].args.size() == 5 && calls[1].args[4] != 0);
        ZW_REQUIRE(std::vector<uint32_t>(calls[1].args.begin(), calls[1].args.begin() + 4) ==
                   (std::vector<uint32_t>{W16(parms), 0x00C01234, 0x7000, W(&window)}));
        ZW_REQUIRE(IsCall(calls[2], "GetWindowRange", {77, W(&first), W(&last)}));
        // The range fails: its code stays with the mapping's source text.
        driver.ScriptStatus("GetWindowRange", -2);
        Cluster range;
        ZW_REQUIRE(map(&parms, &address, &timeout, &window, &mapped, &size, &first, &last, &range) == -2);
        ZW_REQUIRE(range.Is(1, -3502, "MapVXIAddress"));
        // The mapping fails (its status starts as the size call's): no range.
        driver.ScriptStatus("MapVXIAddressSize", -4);
        driver.ScriptResult("MapVXIAddress", 0x1234);
        from = driver.CallLog().size();
        Cluster failed;
        ZW_REQUIRE(map(&parms, &address, &timeout, &window, &mapped, &size, &first, &last, &failed) == -4);
        ZW_REQUIRE(failed.Is(1, -3504, "MapVXIAddress") && mapped == 0x1234);
        ZW_REQUIRE(CallsSince(driver, from).size() == 2);
    }

    auto peek = zwtest::ProcAs<PeekFn>(lib.module, "fVXIpeek");
    auto poke = zwtest::ProcAs<PokeFn>(lib.module, "fVXIpoke");
    {
        int32_t address = 0x00345678, value = 0x0BADBEEF;
        int16_t width = -2;
        uint32_t out = 0;
        size_t from = driver.CallLog().size();
        Cluster quiet(0, 11, "prior");
        driver.ScriptStatus("VXIpeek", -7);   // not the outcome: the counter is
        ZW_REQUIRE(peek(&address, &width, &out, &quiet) == 0 && quiet.Is(0, 11, "prior"));
        driver.ScriptStatus("VXIpoke", -7);
        ZW_REQUIRE(poke(&address, &width, &value, &quiet) == 0 && quiet.Is(0, 3500, "prior"));
        auto calls = CallsSince(driver, from);
        ZW_REQUIRE(calls.size() == 2);
        ZW_REQUIRE(IsCall(calls[0], "VXIpeek", {0x00345678, W16(width), W(&out)}));
        ZW_REQUIRE(IsCall(calls[1], "VXIpoke", {0x00345678, W16(width), 0x0BADBEEF}));
        // A bus error during the access moves the counter.
        auto busError = [](void*) { Driver().SetBusErrorCounter(Driver().BusErrorCounter() + 1); };
        driver.HookCall("VXIpeek", 1, busError, nullptr);
        Cluster peeked(0, 11, "prior");
        ZW_REQUIRE(peek(&address, &width, &out, &peeked) == -1 && peeked.Is(0, 11, "prior"));
        driver.HookCall("VXIpoke", 1, busError, nullptr);
        Cluster poked;
        ZW_REQUIRE(poke(&address, &width, &value, &poked) == -1 && poked.Is(1, -3501, "VXIpoke"));
    }

    {
        int16_t la = 0;
        Cluster cluster(0, 11, "prior");
        driver.ScriptResult("GetMyLA", 0x00018765);
        ZW_REQUIRE(zwtest::ProcAs<MyLAFn>(lib.module, "fGetMyLA")(&la, &cluster) == 0);
        ZW_REQUIRE(la == static_cast<int16_t>(0x8765) && cluster.Is(0, 11, "prior"));
    }
    return 0;
}

// A driver that gives no global block: a peek or poke cannot judge a bus
// error, so it is refused without a driver call instead of reading through null.
ZW_SCENARIO(PeekAndPokeWithoutDriverGlobals)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(LoadLibraryA("qxvxint.dll") != nullptr);
    DriverDouble driver = Driver();
    driver.ScriptStatus("GetGlobals", -1, 0);
    ZW_REQUIRE(lib.Touch() == 0);
    int32_t address = 0x1000, value = 1;
    int16_t width = 2;
    uint32_t out = 0;
    Cluster peeked(0, 11, "prior"), poked;
    ZW_REQUIRE(lib.Export<PeekFn>("fVXIpeek")(&address, &width, &out, &peeked) == -1 && peeked.Is(0, 11, "prior"));
    ZW_REQUIRE(lib.Export<PokeFn>("fVXIpoke")(&address, &width, &value, &poked) == -1);
    ZW_REQUIRE(poked.Is(1, -3501, "VXIpoke"));
    ZW_REQUIRE(driver.CallCount("VXIpeek") == 0 && driver.CallCount("VXIpoke") == 0);
    return 0;
}

ZW_SCENARIO(ArrayWrappersCallTheirEntries)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    EngineDouble engine = Engine();
    driver.PlainEntries(true);
    Arrays arrays;
    auto move = zwtest::ProcAs<MoveFn>(lib.module, "fVXImove");

    // A program source of width 2, a bus destination: no destination array is touched.
    {
        HostHandle s8 = arrays.Add({1, 2}, 1), s16 = arrays.Add({1, 2, 3, 4, 5, 6, 7, 8, 9}, 2), s32 = arrays.Add({1}, 4);
        HostHandle d8 = arrays.Add({7}, 1), d16 = arrays.Add({7}, 2), d32 = arrays.Add({7}, 4);
        int16_t sp = 0, dp = 1, width = 2;
        int32_t sa = 0x11111111, da = 0x00200000, n = 8;
        size_t from = driver.CallLog().size();
        Cluster cluster(0, 11, "prior");
        ZW_REQUIRE(move(&sp, &sa, s8, s16, s32, &dp, &da, d8, d16, d32, &n, &width, &cluster) == 0);
        ZW_REQUIRE(cluster.Is(0, 3600, "prior"));
        auto calls = CallsSince(driver, from);
        ZW_REQUIRE(calls.size() == 1 && IsCall(calls[0], "VXImove", {0, W(ArrayData(s16)), 1, 0x00200000, 8, 2}));
        for (HostHandle d : {d8, d16, d32})
            ZW_REQUIRE(ArrayCount(d) == 1 && ArrayData(d)[0] == 7);
    }
    // A bus source, a program destination of width 4 (parameter word 0x0104
    // has its low bits 0): only that array is resized, to the count.
    {
        HostHandle s8 = arrays.Add({}, 1), s16 = arrays.Add({}, 2), s32 = arrays.Add({}, 4);
        HostHandle d8 = arrays.Add({7, 7}, 1), d16 = arrays.Add({7, 7}, 2), d32 = arrays.Add({7, 7, 7, 7, 7, 7}, 4);
        int16_t sp = 3, dp = 0x0104, width = 4;
        int32_t sa = 0x80001000, da = 0x22222222, n = 3;
        driver.ScriptStatus("VXImove", -9);
        size_t from = driver.CallLog().size();
        Cluster cluster;
        ZW_REQUIRE(move(&sp, &sa, s8, s16, s32, &dp, &da, d8, d16, d32, &n, &width, &cluster) == -9);
        ZW_REQUIRE(cluster.Is(1, -3609, "VXImove"));
        auto calls = CallsSince(driver, from);
        ZW_REQUIRE(calls.size() == 1 && IsCall(calls[0], "VXImove", {3, 0x80001000, 0x0104, W(ArrayData(d32)), 3, 4}));
        ZW_REQUIRE(ArrayCount(d32) == 3 && BlockSize(reinterpret_cast<HostStringHandle>(d32)) == 16);
        ZW_REQUIRE(ArrayCount(d8) == 2 && ArrayCount(d16) == 2);
    }
    // One handle on both sides: resized (to the same count) before either address is taken.
    {
        HostHandle same = arrays.Add({1, 2, 3, 4}, 2), other = arrays.Add({}, 1);
        int16_t p = 0, width = 2;
        int32_t a = 0, n = 4;
        size_t from = driver.CallLog().size();
        Cluster cluster;
        ZW_REQUIRE(move(&p, &a, other, same, other, &p, &a, other, same, other, &n, &width, &cluster) == 0);
        auto calls = CallsSince(driver, from);
        ZW_REQUIRE(calls.size() == 1 && IsCall(calls[0], "VXImove", {0, W(ArrayData(same)), 0, W(ArrayData(same)), 4, 2}));
        ZW_REQUIRE((ArrayValues(same, 2) == std::vector<uint32_t>{1, 2, 3, 4}));
    }
    // Between two bus addresses the count and the width go to the driver as
    // the program gave them, whatever their product; no array is touched.
    {
        HostHandle none = arrays.Add({}, 1), d32 = arrays.Add({5}, 4);
        struct BusMove { int32_t n; int16_t width; };
        for (BusMove m : {BusMove{0x40000000, 4}, BusMove{0x7FFFFFFF, 8}}) {
            int16_t sp = 1, dp = 0x0203;
            int32_t sa = 0x00300000, da = 0x00400000;
            size_t from = driver.CallLog().size();
            Cluster cluster(0, 11, "prior");
            ZW_REQUIRE(move(&sp, &sa, none, none, none, &dp, &da, none, none, d32, &m.n, &m.width, &cluster) == 0);
            ZW_REQUIRE(cluster.Is(0, 3600, "prior"));
            auto calls = CallsSince(driver, from);
            ZW_REQUIRE(calls.size() == 1 &&
                       IsCall(calls[0], "VXImove", {1, 0x00300000, 0x0203, 0x00400000, static_cast<uint32_t>(m.n),
                                                    static_cast<uint32_t>(m.width)}));
            ZW_REQUIRE(ArrayCount(d32) == 1 && ArrayValues(d32, 4)[0] == 5);
        }
    }
    // Refused without a driver call, nothing resized: a short source, a
    // negative count, a program width other than 1, 2 or 4, a size beyond
    // 32 bits, a destination the engine cannot resize.
    {
        HostHandle s16 = arrays.Add({1, 2, 3}, 2), none = arrays.Add({}, 1), d32 = arrays.Add({5}, 4);
        struct Refusal { int16_t sp, dp; int32_t n; int16_t width; bool failResize; };
        const Refusal refusals[] = {
            {0, 1, 4, 2, false},            // 3 source elements for 4
            {1, 0, -1, 4, false},
            {0, 1, 1, 3, false},
            {1, 0, 0x40000000, 4, false},
            {1, 0, 2, 4, true},
        };
        for (const Refusal& r : refusals) {
            int32_t a = 0x1000;
            size_t from = driver.CallLog().size();
            if (r.failResize)
                engine.FailCall("DSSetHandleSize", 1);
            Cluster cluster;
            ZW_REQUIRE(move(&r.sp, &a, none, s16, none, &r.dp, &a, none, none, d32, &r.n, &r.width, &cluster) == -1);
            ZW_REQUIRE(cluster.Is(1, -3601, "VXImove"));
            ZW_REQUIRE(CallsSince(driver, from).empty());
            ZW_REQUIRE(ArrayCount(d32) == 1 && ArrayValues(d32, 4)[0] == 5);
        }
    }

    auto copy = zwtest::ProcAs<MemCopyFn>(lib.module, "fVXImemCopy");
    // From the shared memory, width 2: the 11th argument is resized, the
    // count passes as the program gave it.
    {
        HostHandle s8 = arrays.Add({1}, 1), s16 = arrays.Add({1}, 2), s32 = arrays.Add({1}, 4);
        HostHandle d8 = arrays.Add({9}, 1), d16 = arrays.Add({9}, 2), d32 = arrays.Add({9}, 4);
        int16_t width = 2, direction = 0;
        int32_t memory = 0x00ABC000, n = 5;
        size_t from = driver.CallLog().size();
        Cluster cluster(0, 11, "prior");
        ZW_REQUIRE(copy(&width, &direction, &memory, s8, s16, s32, &n, d8, d32, &cluster, d16) == 0);
        ZW_REQUIRE(cluster.Is(0, 3800, "prior"));
        auto calls = CallsSince(driver, from);
        ZW_REQUIRE(calls.size() == 1 && IsCall(calls[0], "VXImemCopy", {0x00ABC000, W(ArrayData(d16)), 5, 0}));
        ZW_REQUIRE(ArrayCount(d16) == 5 && BlockSize(reinterpret_cast<HostStringHandle>(d16)) == 14);
        ZW_REQUIRE(ArrayCount(d8) == 1 && ArrayCount(d32) == 1);
    }
    // Into the shared memory, width 4: the 6th argument's elements, nothing resized.
    {
        HostHandle s8 = arrays.Add({1}, 1), s16 = arrays.Add({1}, 2), s32 = arrays.Add({1, 2, 3}, 4);
        HostHandle d8 = arrays.Add({9}, 1), d16 = arrays.Add({9}, 2), d32 = arrays.Add({9}, 4);
        int16_t width = 4, direction = 1;
        int32_t memory = 0x00ABC000, n = 3;
        driver.ScriptStatus("VXImemCopy", -6);
        size_t from = driver.CallLog().size();
        Cluster cluster;
        ZW_REQUIRE(copy(&width, &direction, &memory, s8, s16, s32, &n, d8, d32, &cluster, d16) == -6);
        ZW_REQUIRE(cluster.Is(1, -3806, "VXImemCopy"));
        auto calls = CallsSince(driver, from);
        ZW_REQUIRE(calls.size() == 1 && IsCall(calls[0], "VXImemCopy", {0x00ABC000, W(ArrayData(s32)), 3, 1}));
        ZW_REQUIRE(ArrayCount(s32) == 3 && ArrayCount(d32) == 1);
    }
    // Refused: another direction, another width, a short source, a negative
    // count, a destination the engine cannot resize.
    {
        HostHandle s = arrays.Add({1, 2}, 1), d = arrays.Add({9}, 1);
        struct Refusal { int16_t width, direction; int32_t n; bool failResize; };
        for (Refusal r : {Refusal{1, 2, 1, false}, Refusal{3, 0, 1, false}, Refusal{1, 1, 3, false},
                          Refusal{1, 0, -2, false}, Refusal{1, 0, 4, true}}) {
            int32_t memory = 0x1000;
            size_t from = driver.CallLog().size();
            if (r.failResize)
                engine.FailCall("DSSetHandleSize", 1);
            Cluster cluster;
            ZW_REQUIRE(copy(&r.width, &r.direction, &memory, s, s, s, &r.n, d, d, &cluster, d) == -1);
            ZW_REQUIRE(cluster.Is(1, -3801, "VXImemCopy"));
            ZW_REQUIRE(CallsSince(driver, from).empty() && ArrayCount(d) == 1 && ArrayValues(d, 1)[0] == 9);
        }
    }
    return 0;
}

// A wrapper runs the ensure step first, also with an incoming error: as a
// program's first call it opens the driver side and takes the program's
// reference, which the engine's cleanup gives back.
ZW_SCENARIO(AnyWrapperTakesTheProgramsReference)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    EngineDouble engine = Engine();
    using MapTrigFn = int16_t (*)(const int16_t*, const int16_t*, const int16_t*, ErrorCluster*);
    int16_t a = 1, b = 2, c = 3;
    Cluster clear;
    ZW_REQUIRE(lib.Export<MapTrigFn>("fMapTTLtrig")(&a, &b, &c, &clear) == 0 && clear.Is(0, 4300, ""));
    DriverDouble driver = Driver();
    ZW_REQUIRE(driver.IsOpen() && driver.CallCount("d_InitVXIlibrary") == 1 && driver.CallCount("MapTTLtrig") == 1);
    ZW_REQUIRE(engine.EndProgram() == 2 && !driver.IsOpen());

    Cluster failed(1, -3305, "earlier");
    ZW_REQUIRE(lib.Export<ClusterOnlyFn>("fEnableSoftReset")(&failed) == 0 && failed.Is(1, -3305, "earlier"));
    ZW_REQUIRE(driver.IsOpen() && driver.CallCount("d_InitVXIlibrary") == 2);
    ZW_REQUIRE(driver.CallCount("EnableSoftReset") == 0);
    ZW_REQUIRE(engine.EndProgram() == 2 && !driver.IsOpen());
    return 0;
}

VXI_SCENARIO_TESTS(Wrappers, "EveryWrapperCallsItsEntryWithItsWords", "IncomingErrorStopsEveryWrapper",
                   "IrregularWrappersCallTheirEntries", "ArrayWrappersCallTheirEntries",
                   "PeekAndPokeWithoutDriverGlobals", "AnyWrapperTakesTheProgramsReference");

TEST(Wrappers, NoDriverStopsEveryWrapper)
{
    EXPECT_EQ(RunWithoutDriver("NoDriverStopsEveryWrapper"), 0);
}
