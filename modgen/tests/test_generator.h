// The test generator: a module generator built as generators are, in its
// own DLL, from the public header and the library's import library.
#pragma once

#include "zwmodgen.h"

#ifdef TESTGEN_BUILD
#define TESTGEN_API extern "C" __declspec(dllexport)
#else
#define TESTGEN_API extern "C" __declspec(dllimport)
#endif

// A generator that overrides nothing.
TESTGEN_API ZWModGen* NewBareGenerator(ZWComponent* component);
// The same, made with the default constructor: it has no component.
TESTGEN_API ZWModGen* NewUnboundGenerator();
// A generator that provides ModInfo (its component's port count) and
// ModPrintDeclaration ("module <name> ports <count>\n", returns 0).
TESTGEN_API ZWModGen* NewDeclaringGenerator(ZWComponent* component);
// How many generators of this DLL were destroyed so far.
TESTGEN_API int GeneratorsDestroyed();
