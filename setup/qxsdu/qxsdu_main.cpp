// qxsdu: installs the signed INF files of a directory, or uninstalls one of
// them again. Shows nothing and always ends with exit code 0.
#include "inf_installer.h"
#include "inf_uninstaller.h"
#include "qxsdu_command.h"
#include "registry_record.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    qxsdu::EnsureRegistryKey("SOFTWARE\\Corvane", "QX-VEL");
    qxsdu::EnsureRegistryKey("SOFTWARE\\Corvane\\QX-VEL", "Signed INFs");

    const qxsdu::Command command = qxsdu::ParseCommandLine(GetCommandLineA());
    if (command.install)
        qxsdu::InstallInfsFromDirectory(command.directory);
    else
        qxsdu::UninstallInfCommand(command.name);
    return 0;
}
