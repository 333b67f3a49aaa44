// Stands in for the host program: records the command line it was started with.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* slash = std::strrchr(path, '\\');
    if (!n || !slash)
        return 1;
    std::strcpy(slash + 1, "record_args.txt");
    FILE* out = std::fopen(path, "ab");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n", GetCommandLineA());
    std::fclose(out);
    return 0;
}
