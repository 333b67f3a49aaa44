// The mapping table's handle sequences, run against the core and against the
// module with the test driver.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mappingcases {

// 'M' maps and expects the handle it gets; 'U' unmaps a handle and expects
// the result.
struct Step {
    char op;
    int32_t handle;
    int32_t expected;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

inline const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"first two mappings", {{'M', 0, 1}, {'M', 0, 2}}},
        {"an emptied first slot is reused", {{'M', 0, 1}, {'M', 0, 2}, {'U', 1, 1}, {'M', 0, 1}, {'M', 0, 3}}},
        {"the highest empty slot is reused",
         {{'M', 0, 1}, {'M', 0, 2}, {'M', 0, 3}, {'M', 0, 4}, {'U', 1, 1}, {'U', 2, 1}, {'M', 0, 2}, {'M', 0, 1}}},
        {"unmapping the last slot removes it", {{'M', 0, 1}, {'M', 0, 2}, {'U', 2, 1}, {'M', 0, 2}}},
        {"empty slots in front of the last stay",
         {{'M', 0, 1}, {'M', 0, 2}, {'M', 0, 3}, {'U', 1, 1}, {'U', 2, 1}, {'U', 3, 1}, {'M', 0, 2}, {'M', 0, 1},
          {'M', 0, 3}}},
        {"an empty slot's handle", {{'M', 0, 1}, {'M', 0, 2}, {'U', 1, 1}, {'U', 1, 0}, {'M', 0, 1}, {'U', 1, 1}}},
        {"invalid handles",
         {{'U', 1, 0}, {'M', 0, 1}, {'U', 0, 0}, {'U', -1, 0}, {'U', 2, 0}, {'U', 1, 1}, {'U', 1, 0}}},
    };
    return cases;
}

// Runs one case; map returns the handle (0 when the map failed), unmap the
// result. Returns "" or the first step that differed.
inline std::string Run(const Case& c, const std::function<int32_t(size_t step)>& map,
                       const std::function<int32_t(int32_t handle)>& unmap)
{
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        int32_t got = s.op == 'M' ? map(i) : unmap(s.handle);
        if (got != s.expected)
            return std::string(c.name) + ", step " + std::to_string(i) + ": " + std::to_string(got) + ", expected " +
                   std::to_string(s.expected);
    }
    return "";
}

} // namespace mappingcases
