/*
 * Stands in for a host's component: it records what it is asked and gives one preset value as the
 * answer to each question. The operations hand their name and arguments to Answer, which appends
 * them to calls and converts answer to the result type. Tests then compare the log and the
 * returned value with what they expect.
 */
#include "recording_component.h"

#include <type_traits>
#include <utility>

// Reports the destruction through a flag that the caller may supply; the flag must outlive the
// component.
RecordingComponent::~RecordingComponent()
{
    if (destroyed_)
        *destroyed_ = true;
}

// Arguments are kept as integers, pointers by address, so the log holds no copy of any text.
template <typename Result>
Result RecordingComponent::Answer(const char* operation, std::vector<std::intptr_t> args)
{
    calls.push_back({operation, std::move(args)});
    // The choice must be made at compile time: static_cast cannot make a pointer from an integer,
    // so a plain if would not compile for both kinds of result.
    if constexpr (std::is_pointer_v<Result>)
        return reinterpret_cast<Result>(answer);
    else
        return static_cast<Result>(answer);
}

namespace {
std::intptr_t P(const void* p)
{
    return reinterpret_cast<std::intptr_t>(p);
}
} // namespace

char* RecordingComponent::GetModName() { return Answer<char*>("GetModName"); }
char* RecordingComponent::GetDecoratedName() { return Answer<char*>("GetDecoratedName"); }
// Answer<int> is used only for its logging; the result is dropped.
void RecordingComponent::ChangeDecoratedName(char* name) { Answer<int>("ChangeDecoratedName", {P(name)}); }
int RecordingComponent::GetResID() { return Answer<int>("GetResID"); }
int RecordingComponent::GetNumPorts() { return Answer<int>("GetNumPorts"); }
// Widening int to intptr_t keeps the sign, so -3 is logged as -3.
int RecordingComponent::GetZWPortNumber(int port) { return Answer<int>("GetZWPortNumber", {port}); }
char* RecordingComponent::GetPortName(int port) { return Answer<char*>("GetPortName", {port}); }
char* RecordingComponent::GetPortConnection(int port) { return Answer<char*>("GetPortConnection", {port}); }
int RecordingComponent::GetPortDirection(int port) { return Answer<int>("GetPortDirection", {port}); }
int RecordingComponent::GetPortWidth(int port) { return Answer<int>("GetPortWidth", {port}); }
int RecordingComponent::GetNumFrames() { return Answer<int>("GetNumFrames"); }
VFrameData* RecordingComponent::GetFrameData(int frame) { return Answer<VFrameData*>("GetFrameData", {frame}); }

VPortData* RecordingComponent::GetPortDataFromZWPortNumber(int zwPortNumber)
{
    return Answer<VPortData*>("GetPortDataFromZWPortNumber", {zwPortNumber});
}

VPortData* RecordingComponent::GetPortData(int port) { return Answer<VPortData*>("GetPortData", {port}); }
int RecordingComponent::GetNumGenerics() { return Answer<int>("GetNumGenerics"); }

VGenericData* RecordingComponent::GetGenericData(int generic)
{
    return Answer<VGenericData*>("GetGenericData", {generic});
}

int RecordingComponent::RequestResource(int kind, int count)
{
    return Answer<int>("RequestResource", {kind, count});
}

// The order in the braces is the order that the tests compare, with the name last, as its address.
int RecordingComponent::RequestEnvironmentPort(int kind, int width, int direction, char* name)
{
    return Answer<int>("RequestEnvironmentPort", {kind, width, direction, P(name)});
}
