// A caller built by the Microsoft-ABI compiler: it links against the
// library's Microsoft names only and uses no C runtime. Its exit code is 0,
// or the number of the step that failed. Runs in a directory holding
// data.bin and an empty keys\ directory.
#include "qxcrypt.h"

namespace {

bool Same(const char* a, const char* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

int Run()
{
    if (QXCSetTmpDir("tmp") != QXC_OK || !Same(QXCGetTmpDir(), "tmp\\"))
        return 1;
    {
        PathInfoList list;
        if (!list.add("one", PathInfoList::INFO_VALIDATED) || !list.add("one", PathInfoList::INFO_NONE))
            return 2;
        if (!list.contains("one") || list.contains("ONE") || !list.remove("one") || !list.contains("one"))
            return 3;
        if (list.remove("two") || list.clear() != 0 || list.contains("one"))
            return 4;
        list.add("left for the destructor", PathInfoList::INFO_NONE);
    }
    if (QXCGeneratePersonalPrivateKey("me.ppk", "Caller Co\nStreet") != QXC_OK)
        return 5;
    if (QXCDecomposePerPrivateFile("me.ppk", "me.key", "keys\\me.percert") != QXC_OK)
        return 6;
    if (QXCSignFile("data.bin", "me.key", "keys\\me.percert", 5) != QXC_OK)
        return 7;
    if (QXCValidateFile("data.bin") != QXC_UNKNOWN_SIGNER)
        return 8;
    if (QXCAddPubFile("keys", "me.percert") != QXC_OK || QXCValidateFile("data.bin") != QXC_OK)
        return 9;
    char coInfo[32];
    if (QXCGetCoInfo("data.bin", coInfo, sizeof coInfo - 1) != QXC_OK || !Same(coInfo, "Caller Co\nStreet"))
        return 10;
    if (QXCUnloadKeys() != QXC_OK || QXCValidateFile("data.bin") != QXC_UNKNOWN_SIGNER)
        return 11;
    if (QXCLoadKeys("keys") != QXC_OK || QXCValidateFile("data.bin") != QXC_OK)
        return 12;
    if (QXCInstallDCFromSignedFile("data.bin", "keys", "copy.percert") != QXC_OK)
        return 13;
    if (QXCGenerateQXKeyPair("pair.priv", "pair.pub") != QXC_OK)
        return 14;
    return 0;
}

} // namespace

extern "C" int qxc_entry()
{
    return Run();
}
