#include "driver_state.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string_view>
#include <vector>

namespace qxdbl {
namespace {

// A scripted answer: a status in the low 16 bits (with junk above, and the
// entry's behaviour run), or a whole 32-bit result returned as it stands.
struct Answer {
    bool whole = false;
    uint32_t value = 0;
};

struct Script {
    std::deque<Answer> once;  // taken one per call, oldest first
    bool always = false;
    Answer answer;            // for every call once the queue is empty
};

struct Hook {
    std::string entry;
    int32_t callsLeft;          // runs at the call that brings this to 0
    void (*fn)(void* context);
    void* context;
};

struct State {
    std::vector<Call> log;
    std::vector<Hook> hooks;
    std::map<std::string, Script, std::less<>> scripts;
    uint32_t junk = 0x5AA5;
    bool plain = false;   // behaviours off: every entry logs and answers its script
    bool logging = true;
};

State& TheState()
{
    static State state;
    return state;
}

std::map<std::string, Behaviour, std::less<>>& Behaviours()
{
    static std::map<std::string, Behaviour, std::less<>> table;
    return table;
}

Answer NextAnswer(State& s, const char* entry)
{
    auto it = s.scripts.find(std::string_view(entry));
    if (it == s.scripts.end())
        return {};
    Script& script = it->second;
    if (!script.once.empty()) {
        Answer answer = script.once.front();
        script.once.pop_front();
        return answer;
    }
    return script.always ? script.answer : Answer{};
}

uint32_t NextJunk(State& s)
{
    s.junk = s.junk * 1103515245u + 12345u;
    return (s.junk >> 8) | 0x8001;   // never 0 and never a plain sign extension
}

void AddScript(const char* entry, Answer answer, int32_t times)
{
    std::lock_guard guard(StateLock());
    auto& script = TheState().scripts[entry];
    if (times <= 0) {
        script.always = true;
        script.answer = answer;
        return;
    }
    script.once.insert(script.once.end(), times, answer);
}

} // namespace

std::mutex& StateLock()
{
    static std::mutex lock;
    return lock;
}

BehaviourRegistrar::BehaviourRegistrar(const char* entry, Behaviour behaviour)
{
    Behaviours()[entry] = behaviour;
}

uint32_t StatusWord(int16_t status)
{
    std::lock_guard guard(StateLock());
    return (NextJunk(TheState()) << 16) | static_cast<uint16_t>(status);
}

uint32_t Word16(uint16_t value)
{
    return StatusWord(static_cast<int16_t>(value));
}

uint32_t Dispatch(const char* entry, int count, const uint32_t* args)
{
    Call call{entry, count, {}, GetCurrentThreadId()};
    std::copy(args, args + count, call.args);
    Answer answer;
    Behaviour behaviour = nullptr;
    Hook due{};
    {
        std::lock_guard guard(StateLock());
        State& s = TheState();
        if (s.logging)
            s.log.push_back(call);
        answer = NextAnswer(s, entry);
        if (!s.plain && !answer.whole) {
            auto it = Behaviours().find(std::string_view(entry));
            if (it != Behaviours().end())
                behaviour = it->second;
        }
        for (auto h = s.hooks.begin(); h != s.hooks.end(); ++h) {
            if (h->entry == entry && --h->callsLeft == 0) {
                due = *h;
                s.hooks.erase(h);
                break;
            }
        }
    }
    if (due.fn)
        due.fn(due.context);   // on the caller's thread, before the entry answers
    if (answer.whole)
        return answer.value;
    int16_t status = static_cast<int16_t>(answer.value);
    return behaviour ? behaviour(call, status) : StatusWord(status);
}

int16_t Answered(int16_t scripted, int16_t own)
{
    return scripted != 0 ? scripted : own;
}

} // namespace qxdbl

using qxdbl::StateLock;
using qxdbl::TheState;

// The next `times` calls of the entry return status (times 0: every call
// from now on, once the scripted ones are used up).
QXDBL_EXPORT void QxDblScriptStatus(const char* entry, int32_t status, int32_t times)
{
    qxdbl::AddScript(entry, {false, static_cast<uint16_t>(status)}, times);
}

// The next `times` calls of the entry return the whole 32-bit value and do
// nothing else (times 0: every call).
QXDBL_EXPORT void QxDblScriptResult(const char* entry, uint32_t value, int32_t times)
{
    qxdbl::AddScript(entry, {true, value}, times);
}

// plain 1: entries only log their calls and answer their scripts (no
// handlers, bus, devices or threads); 0: every entry behaves again.
QXDBL_EXPORT void QxDblPlainEntries(int32_t plain)
{
    std::lock_guard guard(StateLock());
    TheState().plain = plain != 0;
}

// log 0: calls are no longer logged (for long benchmark runs).
QXDBL_EXPORT void QxDblLogCalls(int32_t log)
{
    std::lock_guard guard(StateLock());
    TheState().logging = log != 0;
}

QXDBL_EXPORT int32_t QxDblCallCount(const char* entry)
{
    std::lock_guard guard(StateLock());
    auto& log = TheState().log;
    return static_cast<int32_t>(std::count_if(log.begin(), log.end(),
        [&](const qxdbl::Call& c) { return std::strcmp(c.entry, entry) == 0; }));
}

QXDBL_EXPORT int32_t QxDblCallLogSize()
{
    std::lock_guard guard(StateLock());
    return static_cast<int32_t>(TheState().log.size());
}

// Call number index of the log: copies its entry name (NUL-terminated, at
// most size bytes) and its argument words (up to 8); returns the word count,
// or -1 when there is no such call. thread receives the caller's thread id.
QXDBL_EXPORT int32_t QxDblCallAt(int32_t index, char* name, int32_t size, uint32_t* args, uint32_t* thread)
{
    std::lock_guard guard(StateLock());
    auto& log = TheState().log;
    if (index < 0 || static_cast<size_t>(index) >= log.size())
        return -1;
    const qxdbl::Call& c = log[index];
    if (name && size > 0) {
        std::strncpy(name, c.entry, size - 1);
        name[size - 1] = '\0';
    }
    if (args)
        std::copy(c.args, c.args + c.count, args);
    if (thread)
        *thread = c.thread;
    return c.count;
}

// The argument words of the latest call of the entry; -1 when it was not called.
QXDBL_EXPORT int32_t QxDblLastArgs(const char* entry, uint32_t* args)
{
    std::lock_guard guard(StateLock());
    auto& log = TheState().log;
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (std::strcmp(it->entry, entry) == 0) {
            if (args)
                std::copy(it->args, it->args + it->count, args);
            return it->count;
        }
    }
    return -1;
}

// At the nth call from now of the entry, fn(context) runs on the calling
// thread before the entry does its work and returns.
QXDBL_EXPORT void QxDblHookCall(const char* entry, int32_t nth, void (*fn)(void*), void* context)
{
    std::lock_guard guard(StateLock());
    if (nth > 0 && fn)
        TheState().hooks.push_back({entry, nth, fn, context});
}

// Forgets the log, the scripts, the hooks and the installed handlers.
QXDBL_EXPORT void QxDblReset()
{
    {
        std::lock_guard guard(StateLock());
        TheState().log.clear();
        TheState().scripts.clear();
        TheState().hooks.clear();
        TheState().plain = false;
        TheState().logging = true;
    }
    qxdbl::ResetEvents();
    qxdbl::ResetBus();
    qxdbl::ResetDevices();
    qxdbl::ResetServant();
    qxdbl::ResetSharedMemory();
    qxdbl::ResetInterrupts();
}
