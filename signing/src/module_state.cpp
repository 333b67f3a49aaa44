// The static objects, constructed in this order and destroyed at unload:
// destroying the key store deletes its temporary key files.
#include "module_state.h"

#include "signer_key_store.h"
#include "validated_files.h"

namespace qxc {

namespace {

ValidatedFiles validatedPaths;
SignerKeyStore signerKeys;

} // namespace

SignerKeyStore& SignerKeys()
{
    return signerKeys;
}

ValidatedFiles& ValidatedPaths()
{
    return validatedPaths;
}

} // namespace qxc
