// Opening and closing the driver double: d_InitVXIlibrary starts the
// delivery thread on which raised events reach the installed handlers,
// d_CloseVXIlibrary stops it. Close waits for the thread to finish its
// work, never for the thread to exit, so that a caller may close from its
// own DLL entry.
#include "driver_state.h"
#include "events.h"

#include <condition_variable>
#include <deque>
#include <memory>

namespace qxdbl {
namespace {

// What a waiting raiser learns of its event. Shared with the delivery thread,
// so that a raiser that gave up waiting leaves nothing behind on its stack.
struct Completion {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr); // set once handled
    bool delivered = false;                                     // whether a handler took it
    ~Completion() { CloseHandle(done); }
    void Finish(bool took)
    {
        delivered = took;
        SetEvent(done);
    }
};

struct Request {
    int type;
    uint32_t args[3];
    std::shared_ptr<Completion> completion; // only when the raiser waits
};

class DeliveryThread {
public:
    bool Running()
    {
        std::lock_guard guard(lock_);
        return running_;
    }

    void Start()
    {
        std::unique_lock guard(lock_);
        if (running_)
            return;
        stop_ = false;
        stopped_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        started_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = CreateThread(nullptr, 0, &DeliveryThread::Main, this, 0, &threadId_);
        if (thread) {
            // The thread is up (past its start-up) when the driver is open.
            guard.unlock();
            WaitForSingleObject(started_, 10000);
            guard.lock();
            CloseHandle(thread);
            running_ = true;
        }
        CloseHandle(started_);
        started_ = nullptr;
    }

    void Stop()
    {
        HANDLE stopped;
        {
            std::lock_guard guard(lock_);
            if (!running_)
                return;
            running_ = false;
            stop_ = true;
            stopped = stopped_;
            stopped_ = nullptr;
        }
        wake_.notify_all();
        WaitForSingleObject(stopped, 10000);
        CloseHandle(stopped);
    }

    bool Post(const Request& request)
    {
        {
            std::lock_guard guard(lock_);
            if (!running_)
                return false;
            queue_.push_back(request);
        }
        wake_.notify_all();
        return true;
    }

    DWORD ThreadId()
    {
        std::lock_guard guard(lock_);
        return running_ ? threadId_ : 0;
    }

private:
    static DWORD WINAPI Main(void* self)
    {
        static_cast<DeliveryThread*>(self)->Run();
        return 0;
    }

    void Run()
    {
        std::unique_lock guard(lock_);
        HANDLE stopped = stopped_;
        SetEvent(started_);
        for (;;) {
            wake_.wait(guard, [&] { return stop_ || !queue_.empty(); });
            if (stop_)
                break;
            Request request = queue_.front();
            queue_.pop_front();
            guard.unlock();
            bool delivered = Deliver(request.type, request.args);
            if (request.completion)
                request.completion->Finish(delivered);
            guard.lock();
        }
        for (Request& request : queue_)   // left behind at close: not delivered
            if (request.completion)
                request.completion->Finish(false);
        queue_.clear();
        SetEvent(stopped);
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    bool running_ = false;
    bool stop_ = false;
    HANDLE stopped_ = nullptr;
    HANDLE started_ = nullptr;
    DWORD threadId_ = 0;
};

DeliveryThread& Delivery()
{
    static DeliveryThread* thread = new DeliveryThread; // outlives the DLL's exit
    return *thread;
}

// The driver's global block; the bus-error counter is the int32 at offset 40.
alignas(8) uint8_t g_globals[64];

int32_t volatile* BusErrorCounter()
{
    return reinterpret_cast<int32_t volatile*>(g_globals + 40);
}

} // namespace

bool RaiseLater(int type, uint32_t a1, uint32_t a2, uint32_t a3)
{
    return Delivery().Post({type, {a1, a2, a3}, nullptr});
}

} // namespace qxdbl

QXDBL_BEHAVIOUR(d_InitVXIlibrary)
{
    OutputDebugStringA("qxvxint: d_InitVXIlibrary\n");
    if (status >= 0)
        qxdbl::Delivery().Start();
    return qxdbl::StatusWord(status);
}

QXDBL_BEHAVIOUR(d_CloseVXIlibrary)
{
    OutputDebugStringA("qxvxint: d_CloseVXIlibrary\n");
    qxdbl::Delivery().Stop();
    qxdbl::ClearHandlers();
    return qxdbl::StatusWord(status);
}

// A scripted status makes the driver give no global block.
QXDBL_BEHAVIOUR(GetGlobals)
{
    return status != 0 ? 0 : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(qxdbl::g_globals));
}

// 1 while the driver is open (between a successful init and the close).
QXDBL_EXPORT int32_t QxDblIsOpen()
{
    return qxdbl::Delivery().Running() ? 1 : 0;
}

QXDBL_EXPORT uint32_t QxDblDeliveryThreadId()
{
    return qxdbl::Delivery().ThreadId();
}

QXDBL_EXPORT int32_t QxDblBusErrorCounter()
{
    return *qxdbl::BusErrorCounter();
}

QXDBL_EXPORT void QxDblSetBusErrorCounter(int32_t value)
{
    *qxdbl::BusErrorCounter() = value;
}

// Raises an event of the type (1 to 13) with its handler arguments on the
// delivery thread. wait 0: returns 1 once queued. wait 1: returns once the
// handler has returned: 1 when one was installed, 0 when none. -1 when the
// driver is not open, -2 when the delivery did not finish within 10 s.
QXDBL_EXPORT int32_t QxDblRaise(int32_t type, uint32_t a1, uint32_t a2, uint32_t a3, int32_t wait)
{
    qxdbl::Request request{type, {a1, a2, a3}, nullptr};
    if (wait)
        request.completion = std::make_shared<qxdbl::Completion>();
    auto completion = request.completion;
    if (!qxdbl::Delivery().Post(request))
        return -1;
    if (!wait)
        return 1;
    if (WaitForSingleObject(completion->done, 10000) != WAIT_OBJECT_0)
        return -2;
    return completion->delivered ? 1 : 0;
}
