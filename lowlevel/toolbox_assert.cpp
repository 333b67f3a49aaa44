// The toolbox's assertion box.
#include "toolbox.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace toolbox {

// Returns at once when the condition is nonzero; otherwise it shows the message in a box and
// aborts once the box is closed. Text beyond 255 characters is cut off.
void ToolboxAssert(intptr_t condition, const char* file, int line, const char* message)
{
    if (condition)
        return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Assert!\n\n%s\n\nThe error was detected on line %d of file '%s'.\n\nProgram aborting.",
                  message ? message : "Programming error detected.", line, file ? file : "");
    MessageBoxA(nullptr, text, "Assert", MB_OK);
    std::abort();
}

} // namespace toolbox
