// Generators that derive from the base class as real ones do.
#include "test_generator.h"

namespace {

// Only goes up, so a test has to compare the count before and after its own deletions.
int destroyed = 0;

class BareGenerator : public ZWModGen {
public:
    using ZWModGen::ZWModGen;
    // DeclaringGenerator derives from this class, so destroying one of those also counts, exactly
    // once.
    ~BareGenerator() override { ++destroyed; }
};

class DeclaringGenerator : public BareGenerator {
public:
    using BareGenerator::BareGenerator;

    int ModInfo() override { return GetNumPorts(); }

    int ModPrintDeclaration(std::ofstream& out) override
    {
        const char* name = GetModName();
        // Streaming a null char pointer is undefined, so a missing name is printed as a question
        // mark.
        out << "module " << (name ? name : "?") << " ports " << GetNumPorts() << "\n";
        return 0;
    }
};

} // namespace

ZWModGen* NewBareGenerator(ZWComponent* component)
{
    return new BareGenerator(component);
}

ZWModGen* NewUnboundGenerator()
{
    return new BareGenerator();
}

ZWModGen* NewDeclaringGenerator(ZWComponent* component)
{
    return new DeclaringGenerator(component);
}

int GeneratorsDestroyed()
{
    return destroyed;
}
