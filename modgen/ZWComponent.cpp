// The component interface: an abstract class whose operations the host
// implements; the library gives it only its construction and destruction.
#include "zwmodgen.h"

ZWComponent::ZWComponent() = default;

ZWComponent::ZWComponent(const ZWComponent&) {}

ZWComponent& ZWComponent::operator=(const ZWComponent&)
{
    return *this;
}

ZWComponent::~ZWComponent() = default;
