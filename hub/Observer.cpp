#include "Observer.h"

#include <algorithm>

CAControl::~CAControl()
{
    std::lock_guard lock(m_mutex);
    m_list.clear();
}

void CAControl::Attach(CAObserver* pObserver)
{
    std::lock_guard lock(m_mutex);
    Node node;
    node.pObserver = pObserver;
    m_list.push_back(std::move(node));
}

void CAControl::EraseIfDone(NodeList::iterator it)
{
    if (it->bRemoved && it->callers.empty() && it->nWaiters == 0)
        m_list.erase(it);
}

void CAControl::Detach(CAObserver* pObserver)
{
    std::unique_lock lock(m_mutex);
    auto it = std::find_if(m_list.begin(), m_list.end(), [&](const Node& n) {
        return !n.bRemoved && n.pObserver == pObserver;
    });
    if (it == m_list.end())
        return;
    it->bRemoved = true;
    // Another thread may be inside this observer's Update; wait for it to leave.
    // The calling thread itself may be inside it (an observer detaching itself).
    const auto self = std::this_thread::get_id();
    ++it->nWaiters;
    m_idle.wait(lock, [&] {
        return std::all_of(it->callers.begin(), it->callers.end(),
                           [&](std::thread::id id) { return id == self; });
    });
    --it->nWaiters;
    EraseIfDone(it);   // stays while the calling thread still walks over it
}

void CAControl::Notify(void* pMessage)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_mutex);
    auto it = m_list.begin();
    while (it != m_list.end()) {
        if (it->bRemoved) {
            ++it;
            continue;
        }
        // The entry stays in the list while this thread is inside its Update,
        // so the walk can go on from it whatever the observer does meanwhile.
        it->callers.push_back(self);
        CAObserver* pObserver = it->pObserver;
        lock.unlock();
        pObserver->Update(pMessage);
        lock.lock();
        auto& callers = it->callers;
        callers.erase(std::find(callers.begin(), callers.end(), self));
        const bool bWake = it->nWaiters > 0;
        auto current = it++;
        EraseIfDone(current);
        if (bWake)
            m_idle.notify_all();
    }
}

int CAControl::Count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_list.begin(), m_list.end(),
                                          [](const Node& n) { return !n.bRemoved; }));
}

CAObserver::~CAObserver()
{
    if (CAControl* pControl = m_pControl.load())
        pControl->Detach(this);
}

void CAObserver::AttachTo(CAControl* pControl)
{
    if (CAControl* pOld = m_pControl.load())
        pOld->Detach(this);
    m_pControl.store(pControl);
    if (pControl)
        pControl->Attach(this);
}
