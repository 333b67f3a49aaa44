// The toolbox assertion box, shown by a child process and dismissed here.
#include "toolbox.h"

#include "zwtest.h"

#include <gtest/gtest.h>

#include <string>

using namespace toolbox;

// Runs in a child process, because the box waits for a button and the assertion then ends the
// process. The return is not reached, and the parent sees exit code 3 instead of 0.
ZW_SCENARIO(assert_get_handle_size_null)
{
    GetHandleSize(nullptr);
    return 0;
}

ZW_SCENARIO(assert_set_handle_size_null)
{
    SetHandleSize(nullptr, 4);
    return 0;
}

ZW_SCENARIO(assert_without_message)
{
    ToolboxAssert(0, "probe.c", 42, nullptr);
    return 0;
}

ZW_SCENARIO(assert_long_message)
{
    // Longer than the assertion's text buffer, to show that the text is cut instead of overrunning
    // it.
    ToolboxAssert(0, "probe.c", 7, std::string(400, 'x').c_str());
    return 0;
}

ZW_SCENARIO(assert_holds)
{
    int value = 1;
    // A pointer serves as the condition: any nonzero value holds, not just 1.
    ToolboxAssert(reinterpret_cast<intptr_t>(&value), "probe.c", 1, "never shown");
    return 0;
}

namespace {

struct BoxResult {
    std::string text;
    bool okOnly = false;
    DWORD exitCode = 0;
};

// If no box appears, the empty result makes the callers' text checks fail. A missing exit code
// reads as 0, which differs from the expected 3.
BoxResult ShowAndDismiss(const char* scenario)
{
    BoxResult result;
    auto child = zwtest::ChildProcess::Scenario(scenario);
    HWND box = zwtest::WaitForMessageBox(child->Pid(), "Assert");
    if (!box)
        return result;
    // Text and buttons are read before OK is pressed, since the box is gone afterwards.
    result.text = zwtest::MessageBoxText(box);
    result.okOnly = zwtest::HasButton(box, IDOK) && !zwtest::HasButton(box, IDCANCEL);
    zwtest::PressButton(box, IDOK);
    result.exitCode = child->Wait().value_or(0);
    return result;
}

} // namespace

TEST(ToolboxAssert, NullHandlesShowTheirTextAndAbort)
{
    struct Case {
        const char* scenario;
        const char* message;
    } cases[] = {{"assert_get_handle_size_null", "Parameter 1 to GetHandleSize was NULL."},
                 {"assert_set_handle_size_null", "Parameter 1 to SetHandleSize was NULL."}};
    for (const Case& c : cases) {
        BoxResult box = ShowAndDismiss(c.scenario);
        // The text is compared in two parts around the line number, which moves whenever the
        // toolbox source is edited.
        std::string head = std::string("Assert!\n\n") + c.message + "\n\nThe error was detected on line ";
        std::string tail = " of file 'toolbox_handles.cpp'.\n\nProgram aborting.";
        // Must stop the test on failure, because the subtractions below would wrap for a shorter
        // text.
        ASSERT_GE(box.text.size(), head.size() + tail.size()) << c.scenario << ": " << box.text;
        EXPECT_EQ(box.text.substr(0, head.size()), head);
        EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
        std::string line = box.text.substr(head.size(), box.text.size() - head.size() - tail.size());
        EXPECT_GT(std::stoi(line), 0);
        EXPECT_TRUE(box.okOnly);
        EXPECT_EQ(box.exitCode, 3u);
    }
}

TEST(ToolboxAssert, WithoutMessageAndTooLong)
{
    BoxResult box = ShowAndDismiss("assert_without_message");
    EXPECT_EQ(box.text, "Assert!\n\nProgramming error detected.\n\nThe error was detected on line 42 of file "
                        "'probe.c'.\n\nProgram aborting.");
    EXPECT_EQ(box.exitCode, 3u);

    box = ShowAndDismiss("assert_long_message");
    // The whole text is limited to 255 characters. "Assert!" and two line breaks take 9, which
    // leaves 246 of the 400 and no room for the line, file and closing words.
    EXPECT_EQ(box.text, "Assert!\n\n" + std::string(255 - 9, 'x'));
    EXPECT_EQ(box.exitCode, 3u);
}

TEST(ToolboxAssert, TrueConditionReturns)
{
    EXPECT_EQ(zwtest::RunScenario("assert_holds"), 0);
}
