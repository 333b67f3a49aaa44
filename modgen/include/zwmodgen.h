// Module generator base classes.
//
// A module generator derives its generator class from ZWModGen and overrides
// ModInfo and the three ModPrint operations, which write its module's source
// text to a stream that the caller provides. The host that runs generators
// implements ZWComponent, through which a generator asks about the component
// it generates for. VPortData, VFrameData and VGenericData carry port, frame
// and generic data from the component to the generator.
//
// The classes use this compiler's names and layout, and the library uses the
// shared GCC runtime: generators and hosts must be built with the same
// compiler and link the same shared runtime, so that the stream passed to a
// ModPrint operation and the blocks that the records own come from one
// runtime and one heap.
#pragma once

#include <cstdint>
#include <fstream>

#ifdef ZWMODGEN_BUILD
#define ZWMODGEN_API __declspec(dllexport)
#else
#define ZWMODGEN_API __declspec(dllimport)
#endif

// Data of one port. The component allocates the blocks of the owned fields
// (1, 2, 11, 12, 13, 14, 15) with operator new; the record frees them.
class ZWMODGEN_API VPortData {
public:
    VPortData();
    ~VPortData();

    // Takes over all sixteen values. The owned blocks move with them: the
    // source gives them up (its owned fields become null), and the blocks
    // that this record owned before are freed.
    VPortData& operator=(VPortData& source);
    VPortData(const VPortData&) = delete;

    std::intptr_t field0;
    void* field1;  // owned
    void* field2;  // owned
    std::intptr_t field3;
    std::intptr_t field4;
    std::intptr_t field5;
    std::intptr_t field6;
    std::intptr_t field7;
    std::intptr_t field8;
    std::intptr_t field9;
    std::intptr_t field10;
    void* field11; // owned
    void* field12; // owned
    void* field13; // owned
    void* field14; // owned
    void* field15; // owned
};

// Data of one frame; the record owns nothing.
class ZWMODGEN_API VFrameData {
public:
    VFrameData();
    ~VFrameData();
    VFrameData& operator=(const VFrameData& source);
    VFrameData(const VFrameData&) = default;

    std::intptr_t field0;
    std::intptr_t field1;
    std::intptr_t field2;
    std::intptr_t field3;
    std::intptr_t field4;
    std::intptr_t field5;
};

// Data of one generic parameter. Fields 0, 1 and 2 are owned blocks,
// allocated with operator new.
class ZWMODGEN_API VGenericData {
public:
    VGenericData();
    ~VGenericData();

    // Takes over all four values and the owned blocks, as VPortData does.
    VGenericData& operator=(VGenericData& source);
    VGenericData(const VGenericData&) = delete;

    void* field0; // owned
    void* field1; // owned
    void* field2; // owned
    std::intptr_t field3;
};

// The component that a generator works for, implemented by the host.
class ZWMODGEN_API ZWComponent {
public:
    ZWComponent();
    ZWComponent(const ZWComponent& other);
    ZWComponent& operator=(const ZWComponent& other);
    virtual ~ZWComponent();

    virtual char* GetModName() = 0;
    virtual char* GetDecoratedName() = 0;
    virtual void ChangeDecoratedName(char* name) = 0;
    virtual int GetResID() = 0;
    virtual int GetNumPorts() = 0;
    virtual int GetZWPortNumber(int port) = 0;
    virtual char* GetPortName(int port) = 0;
    virtual char* GetPortConnection(int port) = 0;
    virtual int GetPortDirection(int port) = 0;
    virtual int GetPortWidth(int port) = 0;
    virtual int GetNumFrames() = 0;
    virtual VFrameData* GetFrameData(int frame) = 0;
    virtual VPortData* GetPortDataFromZWPortNumber(int zwPortNumber) = 0;
    virtual VPortData* GetPortData(int port) = 0;
    virtual int GetNumGenerics() = 0;
    virtual VGenericData* GetGenericData(int generic) = 0;
    virtual int RequestResource(int kind, int count) = 0;
    virtual int RequestEnvironmentPort(int kind, int width, int direction, char* name) = 0;
};

// The base class of module generators. The forwarders call the component's
// operation of the same name; without a component they return null or 0.
class ZWMODGEN_API ZWModGen {
public:
    ZWModGen();
    explicit ZWModGen(ZWComponent* component);
    ZWModGen(const ZWModGen& other);
    ZWModGen& operator=(const ZWModGen& other);
    virtual ~ZWModGen();

    // Return -1: this generator provides nothing. The ModPrint operations
    // write a notice naming the missing function to out.
    virtual int ModInfo();
    virtual int ModPrintDeclaration(std::ofstream& out);
    virtual int ModPrintInstantiation(std::ofstream& out);
    virtual int ModPrintImplementation(std::ofstream& out);

    char* GetModName();
    char* GetDecoratedName();
    void ChangeDecoratedName(char* name);
    int GetResID();
    int GetNumPorts();
    int GetZWPortNumber(int port);
    char* GetPortName(int port);
    char* GetPortConnection(int port);
    int GetPortDirection(int port);
    int GetPortWidth(int port);
    int GetNumFrames();
    VFrameData* GetFrameData(int frame);
    VPortData* GetPortDataFromZWPortNumber(int zwPortNumber);
    VPortData* GetPortData(int port);
    int GetNumGenerics();
    VGenericData* GetGenericData(int generic);
    int RequestResource(int kind, int count);
    int RequestEnvironmentPort(int kind, int width, int direction, char* name);

protected:
    ZWComponent* component; // not owned
};
