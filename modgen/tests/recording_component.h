// A component that records every operation called on it, with its
// arguments, and answers each with one chosen value.
#pragma once

#include "zwmodgen.h"

#include <cstdint>
#include <string>
#include <vector>

// One recorded call. The defaulted comparison lets a test check whole call lists at once: two
// calls are equal when the operation text and all arguments, in order, are equal.
struct ComponentCall {
    std::string operation;
    // Integers and pointers share this one type, so a text argument can be held only as its
    // address, and equality then compares addresses, not characters.
    std::vector<std::intptr_t> args;
    bool operator==(const ComponentCall&) const = default;
};

class RecordingComponent : public ZWComponent {
public:
    explicit RecordingComponent(std::intptr_t answer = 0, bool* destroyed = nullptr)
        : answer(answer), destroyed_(destroyed)
    {
    }
    ~RecordingComponent() override;

    // Pointer-sized because the operations return pointers as well as ints.
    std::intptr_t answer; // what every operation returns
    std::vector<ComponentCall> calls;

    char* GetModName() override;
    char* GetDecoratedName() override;
    void ChangeDecoratedName(char* name) override;
    int GetResID() override;
    int GetNumPorts() override;
    int GetZWPortNumber(int port) override;
    char* GetPortName(int port) override;
    char* GetPortConnection(int port) override;
    int GetPortDirection(int port) override;
    int GetPortWidth(int port) override;
    int GetNumFrames() override;
    VFrameData* GetFrameData(int frame) override;
    VPortData* GetPortDataFromZWPortNumber(int zwPortNumber) override;
    VPortData* GetPortData(int port) override;
    int GetNumGenerics() override;
    VGenericData* GetGenericData(int generic) override;
    int RequestResource(int kind, int count) override;
    int RequestEnvironmentPort(int kind, int width, int direction, char* name) override;

private:
    // Result cannot be deduced from the parameters, so a caller has to name it, as in
    // Answer<int>("GetResID"). The default empty list suits operations without parameters.
    template <typename Result>
    Result Answer(const char* operation, std::vector<std::intptr_t> args = {});

    bool* destroyed_;
};
