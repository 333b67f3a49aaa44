// Entry of every test executable: a scenario when one is asked for, else GoogleTest.
#include "zwtest.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (auto code = zwtest::RunScenarioFromCommandLine(argc, argv))
        return *code;
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
