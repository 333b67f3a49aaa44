// A device channel for tests of the core: records every request, answers
// with prepared bytes, refuses chosen codes.
#pragma once

#include "device_channel.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

struct Request {
    uint32_t code;
    std::vector<uint8_t> in;
    uint32_t outSize;
    bool outZeroed; // the output buffer held only zeros on arrival
};

class FakeChannel final : public hbr::DeviceChannel {
public:
    bool refuseOpen = false;
    std::set<uint32_t> failing;                      // codes that fail
    std::map<uint32_t, std::vector<uint8_t>> answers; // output bytes per code
    std::vector<Request> requests;
    std::function<void(uint32_t code)> onRequest; // called as each request arrives
    int opens = 0, closes = 0;

    bool IsOpen() const override { return open_; }
    bool Open() override
    {
        ++opens;
        open_ = !refuseOpen;
        return open_;
    }
    void Close() override
    {
        ++closes;
        open_ = false;
    }
    bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) override
    {
        Request r{code, {}, outSize, true};
        if (inSize)
            r.in.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
        for (uint32_t i = 0; i < outSize; ++i)
            r.outZeroed = r.outZeroed && static_cast<const uint8_t*>(out)[i] == 0;
        requests.push_back(r);
        if (onRequest)
            onRequest(code);
        if (failing.count(code))
            return false;
        auto it = answers.find(code);
        if (it != answers.end() && out)
            std::memcpy(out, it->second.data(), std::min<size_t>(outSize, it->second.size()));
        return true;
    }

    void AnswerU32(uint32_t code, uint32_t value)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        answers[code] = bytes;
    }

private:
    bool open_ = false;
};
