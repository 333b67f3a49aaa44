// The library's export table, and a caller built with the Microsoft ABI.
#include "qxc_test_support.h"

#include "zwtest.h"

#include <windows.h>

using namespace qxctest;

TEST(QXCryptExports, BothNameFormsOfEveryFunctionAndMember)
{
    // Each row pairs the Itanium-mangled name with the Microsoft-decorated one. Constructors and
    // destructors have two Itanium names, C1 and C2 or D1 and D2, for complete objects and base
    // subobjects. The decorated names are those of a 32-bit build: QAE marks a public thiscall
    // member, and the AAE of the copy constructor a private one.
    const std::vector<zwtest::ExpectedExport> expected = {
        {"_Z12QXCSetTmpDirPKc"}, {"?QXCSetTmpDir@@YA?AW4QXCErr@@PBD@Z"},
        {"_Z12QXCGetTmpDirv"}, {"?QXCGetTmpDir@@YAPBDXZ"},
        {"_Z11QXCLoadKeysPKc"}, {"?QXCLoadKeys@@YA?AW4QXCErr@@PBD@Z"},
        {"_Z13QXCUnloadKeysv"}, {"?QXCUnloadKeys@@YA?AW4QXCErr@@XZ"},
        {"_Z13QXCAddPubFilePKcS0_"}, {"?QXCAddPubFile@@YA?AW4QXCErr@@PBD0@Z"},
        {"_Z26QXCInstallDCFromSignedFilePKcS0_S0_"}, {"?QXCInstallDCFromSignedFile@@YA?AW4QXCErr@@PBD00@Z"},
        {"_Z20QXCGenerateQXKeyPairPKcS0_"}, {"?QXCGenerateQXKeyPair@@YA?AW4QXCErr@@PBD0@Z"},
        {"_Z29QXCGeneratePersonalPrivateKeyPKcS0_"}, {"?QXCGeneratePersonalPrivateKey@@YA?AW4QXCErr@@PBD0@Z"},
        {"_Z26QXCDecomposePerPrivateFilePKcS0_S0_"}, {"?QXCDecomposePerPrivateFile@@YA?AW4QXCErr@@PBD00@Z"},
        {"_Z11QXCSignFilePKcS0_S0_i"}, {"?QXCSignFile@@YA?AW4QXCErr@@PBD00H@Z"},
        {"_Z12QXCGetCoInfoPKcPcj"}, {"?QXCGetCoInfo@@YA?AW4QXCErr@@PBDPADI@Z"},
        {"_Z15QXCValidateFilePKc"}, {"?QXCValidateFile@@YA?AW4QXCErr@@PBD@Z"},
        {"_ZN12PathInfoListC1Ev"}, {"_ZN12PathInfoListC2Ev"}, {"??0PathInfoList@@QAE@XZ"},
        {"_ZN12PathInfoListC1ERKS_"}, {"_ZN12PathInfoListC2ERKS_"}, {"??0PathInfoList@@AAE@ABV0@@Z"},
        {"_ZN12PathInfoListD1Ev"}, {"_ZN12PathInfoListD2Ev"}, {"??1PathInfoList@@QAE@XZ"},
        {"_ZN12PathInfoList3addEPKcNS_4INFOE"}, {"?add@PathInfoList@@QAE_NPBDW4INFO@1@@Z"},
        {"_ZN12PathInfoList6removeEPKc"}, {"?remove@PathInfoList@@QAE_NPBD@Z"},
        {"_ZN12PathInfoList8containsEPKc"}, {"?contains@PathInfoList@@QAE_NPBD@Z"},
        {"_ZN12PathInfoList5clearEv"}, {"?clear@PathInfoList@@QAEHXZ"},
    };
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\QXCrypt.dll", expected), "");
}

class MsvcCaller : public QxcTest {};

TEST_F(MsvcCaller, RunsEveryExportThroughTheMicrosoftNames)
{
    WriteFile(Path("data.bin"), "content of the caller's file");
    MakeDir(Path("keys"));
    std::string command = zwtest::ExeDir() + "\\qxc_msvc_caller.exe";
    // The quotes keep a program path with spaces in one piece on the command line.
    command.insert(command.begin(), '"');
    command.push_back('"');
    std::unique_ptr<zwtest::ChildProcess> child;
    {
        // The caller opens data.bin and keys by relative name. A child takes over the current
        // directory at its start, so the guard need not outlast Start.
        CurrentDirectory inWorkDir(dir_);
        child = zwtest::ChildProcess::Start(command);
    }
    ASSERT_TRUE(child->Started());
    // A nonzero exit code is the number of the step in msvc_caller.cpp that failed.
    EXPECT_EQ(child->Wait(60000), std::optional<DWORD>(0));
    // Step 13 extracts copy.percert from the signed data.bin, so it must equal the certificate
    // that step 7 signed with.
    EXPECT_EQ(ReadFile(Path("keys\\copy.percert")), ReadFile(Path("keys\\me.percert")));
    EXPECT_EQ(ReadFile(Path("pair.pub")).size(), 276u);
    EXPECT_FALSE(FileExists(Path("tmp\\me.percert1")));
}
