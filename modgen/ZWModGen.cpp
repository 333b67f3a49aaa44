// The generator base: forwarders to the component and the default answers
// of a generator that provides nothing.
#include "zwmodgen.h"

namespace {

// Calls the component's operation with the arguments as given; without a
// component the answer is the result type's zero (null, 0, or nothing).
template <typename Result, typename... Args, typename... Given>
Result Forward(ZWComponent* component, Result (ZWComponent::*operation)(Args...), Given... args)
{
    // Result() is also valid for void, so one template serves the operations that return nothing.
    if (!component)
        return Result();
    // A call through a member pointer still dispatches virtually, so the host's implementation
    // runs.
    return (component->*operation)(args...);
}

// Writes the generator's name and the notice to the caller's stream, then reports -1. The stream
// is neither flushed nor closed.
int WriteNotProvided(ZWModGen& generator, std::ofstream& out, const char* notice)
{
    const char* name = generator.GetModName();
    // A generator without a component gets null from the forwarded GetModName, and streaming a
    // null char pointer is not allowed, so a fixed name takes its place.
    out << (name ? name : "UNNAMED");
    out << notice;
    return -1;
}

} // namespace

// With no component the forwarders answer zero or null until one is assigned.
ZWModGen::ZWModGen() : component(nullptr) {}

// Stores the pointer only; the component must outlive the generator's use of it.
ZWModGen::ZWModGen(ZWComponent* component) : component(component) {}

// The copy shares the same component; no second one is made.
ZWModGen::ZWModGen(const ZWModGen& other) : component(other.component) {}

ZWModGen& ZWModGen::operator=(const ZWModGen& other)
{
    component = other.component;
    return *this;
}

// Does not delete the component, which may still serve other generators copied from this one.
ZWModGen::~ZWModGen() = default;

// The same -1 that the three default print functions return.
int ZWModGen::ModInfo()
{
    return -1;
}

// Goes through *this so that the notice carries this generator's own name.
int ZWModGen::ModPrintDeclaration(std::ofstream& out)
{
    return WriteNotProvided(*this, out, ": this module generator has not provided the function ModPrintDeclaration.\n");
}

int ZWModGen::ModPrintInstantiation(std::ofstream& out)
{
    return WriteNotProvided(*this, out, ": this module generator has not provided the function ModPrintInstantiation.\n");
}

int ZWModGen::ModPrintImplementation(std::ofstream& out)
{
    return WriteNotProvided(*this, out, ": this module generator has not provided the function ModPrintImplementation.\n");
}

// A null result can mean that there is no component, so callers must test it. The same holds for
// the other forwarders that return pointers.
char* ZWModGen::GetModName() { return Forward(component, &ZWComponent::GetModName); }
char* ZWModGen::GetDecoratedName() { return Forward(component, &ZWComponent::GetDecoratedName); }
void ZWModGen::ChangeDecoratedName(char* name) { Forward(component, &ZWComponent::ChangeDecoratedName, name); }
int ZWModGen::GetResID() { return Forward(component, &ZWComponent::GetResID); }
// A generator without a component has 0 ports, so a loop over the count makes no port calls.
int ZWModGen::GetNumPorts() { return Forward(component, &ZWComponent::GetNumPorts); }
int ZWModGen::GetZWPortNumber(int port) { return Forward(component, &ZWComponent::GetZWPortNumber, port); }
char* ZWModGen::GetPortName(int port) { return Forward(component, &ZWComponent::GetPortName, port); }
char* ZWModGen::GetPortConnection(int port) { return Forward(component, &ZWComponent::GetPortConnection, port); }
int ZWModGen::GetPortDirection(int port) { return Forward(component, &ZWComponent::GetPortDirection, port); }
int ZWModGen::GetPortWidth(int port) { return Forward(component, &ZWComponent::GetPortWidth, port); }
int ZWModGen::GetNumFrames() { return Forward(component, &ZWComponent::GetNumFrames); }
VFrameData* ZWModGen::GetFrameData(int frame) { return Forward(component, &ZWComponent::GetFrameData, frame); }

// Looks up by the ZW port number, whereas GetPortData passes a port index; GetZWPortNumber takes
// the index form.
VPortData* ZWModGen::GetPortDataFromZWPortNumber(int zwPortNumber)
{
    return Forward(component, &ZWComponent::GetPortDataFromZWPortNumber, zwPortNumber);
}

VPortData* ZWModGen::GetPortData(int port) { return Forward(component, &ZWComponent::GetPortData, port); }
int ZWModGen::GetNumGenerics() { return Forward(component, &ZWComponent::GetNumGenerics); }
VGenericData* ZWModGen::GetGenericData(int generic) { return Forward(component, &ZWComponent::GetGenericData, generic); }
int ZWModGen::RequestResource(int kind, int count) { return Forward(component, &ZWComponent::RequestResource, kind, count); }

// Without a component the answer is 0, not the -1 of the default print functions.
int ZWModGen::RequestEnvironmentPort(int kind, int width, int direction, char* name)
{
    return Forward(component, &ZWComponent::RequestEnvironmentPort, kind, width, direction, name);
}
