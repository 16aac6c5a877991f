// The data hub: an ordered list of observers that receive every message in turn,
// synchronously, on the thread that calls Notify.
//
// Threads: parameter messages are sent on the user-interface thread, data frames
// on the capture thread. Attach and Detach may run while another thread is inside
// Notify. Notify holds no lock while an observer's Update runs, so an Update may
// send further messages, attach or detach (itself included). When Detach returns,
// no other thread is still inside that observer's Update and none will enter it
// again, so the caller may destroy the observer.
#pragma once
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

class CAObserver;

class CAControl {
public:
    CAControl() = default;
    CAControl(const CAControl&) = delete;
    CAControl& operator=(const CAControl&) = delete;
    // Empties the list without telling the observers.
    virtual ~CAControl();

    // Adds the observer at the tail; an observer added twice stands in the list twice.
    void Attach(CAObserver* pObserver);
    // Removes the first entry that holds the observer; an absent one changes nothing.
    void Detach(CAObserver* pObserver);
    // Calls Update(pMessage) on every observer, head to tail.
    void Notify(void* pMessage);

    // Number of live entries (tests and diagnostics).
    int Count() const;

private:
    struct Node {
        CAObserver* pObserver = nullptr;
        bool bRemoved = false;
        int nWaiters = 0;                        // Detach calls waiting on this entry
        std::vector<std::thread::id> callers;    // threads inside its Update now
    };
    using NodeList = std::list<Node>;
    void EraseIfDone(NodeList::iterator it);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    NodeList m_list;
};

// The host's hub; adds nothing to the subject.
class CDataControl : public CAControl {
};

class CAObserver {
public:
    CAObserver() = default;
    CAObserver(const CAObserver&) = delete;
    CAObserver& operator=(const CAObserver&) = delete;
    // Detaches from the hub, if attached.
    virtual ~CAObserver();
    // Receives every message on the thread that sent it. Rule for every observer:
    // an Update that runs on the capture thread (data frames, and whatever it
    // sends from there) never waits for the user-interface thread, neither
    // directly nor by a blocking call into it (a queued call is fine). The
    // user-interface thread waits for a delivery in progress when it changes the
    // capture format or closes the device, so such a wait deadlocks. Copy what is
    // needed under a lock of your own and return.
    virtual void Update(void* pMessage) = 0;

    // Detaches from the current hub, then attaches to pControl unless it is null.
    void AttachTo(CAControl* pControl);
    CAControl* Control() const { return m_pControl.load(); }

protected:
    // Written on the user-interface thread, read by a producer publishing on its
    // own thread (the capturer's completion thread).
    std::atomic<CAControl*> m_pControl{nullptr};
};
