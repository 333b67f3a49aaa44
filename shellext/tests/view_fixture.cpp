/*
 * Tells whether the archive lock is free by listing a library from a second thread, which a lock
 * kept by the calling thread would hold up past the 10 seconds allowed.
 */
#include "view_fixture.h"

namespace shelltest {
namespace {

struct Listing {
    ComPtr<IShellFolder> folder;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

DWORD WINAPI ListOnce(void* parameter)
{
    auto listing = static_cast<Listing*>(parameter);
    ItemNames(listing->folder.p);
    SetEvent(listing->done);
    return 0;
}

} // namespace

bool ArchiveLockIsFree(const ShellExtension& shell, const std::string& library)
{
    // Lives on the heap because a stuck thread may still use it after the return.
    auto listing = new Listing;
    if (!shell.OpenFolder(library, listing->folder))
        return false;
    HANDLE thread = CreateThread(nullptr, 0, ListOnce, listing, 0, nullptr);
    bool finished = WaitForSingleObject(listing->done, 10000) == WAIT_OBJECT_0;
    if (!finished)
        return false; // the thread still waits for the lock: its state stays
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(listing->done);
    delete listing;
    return true;
}

} // namespace shelltest
