// The hub's observer list and the frame record.
#include "DataFrame.h"
#include "Observer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every delivery into a shared log as its own name.
struct Recorder : CAObserver {
    Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void Update(void*) override
    {
        log->push_back(name);
        if (action)
            action(this);
    }
    std::string name;
    std::vector<std::string>* log;
    std::function<void(Recorder*)> action;
};

std::vector<std::string> Deliver(CAControl& hub, std::vector<std::string>& log)
{
    log.clear();
    int msg = 0;
    hub.Notify(&msg);
    return log;
}

using Names = std::vector<std::string>;

TEST(Hub, ObserversReceiveInListOrder)
{
    std::vector<std::string> log;
    CDataControl hub;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    a.AttachTo(&hub);
    b.AttachTo(&hub);
    c.AttachTo(&hub);
    EXPECT_EQ(Deliver(hub, log), (Names{"a", "b", "c"}));
}

TEST(Hub, DuplicateEntriesAndDetachOfTheFirstOnly)
{
    std::vector<std::string> log;
    CDataControl hub;
    Recorder a("a", &log), b("b", &log);
    hub.Attach(&a);
    hub.Attach(&b);
    hub.Attach(&a);   // the list takes duplicates
    EXPECT_EQ(Deliver(hub, log), (Names{"a", "b", "a"}));
    hub.Detach(&a);   // removes the first of the two entries
    EXPECT_EQ(Deliver(hub, log), (Names{"b", "a"}));
    hub.Detach(&a);
    hub.Detach(&a);   // absent: nothing changes
    EXPECT_EQ(Deliver(hub, log), (Names{"b"}));
}

TEST(Hub, AttachToTheSameHubMovesToTheTail)
{
    std::vector<std::string> log;
    CDataControl hub;
    Recorder a("a", &log), b("b", &log);
    a.AttachTo(&hub);
    b.AttachTo(&hub);
    a.AttachTo(&hub);
    EXPECT_EQ(Deliver(hub, log), (Names{"b", "a"}));
    EXPECT_EQ(hub.Count(), 2);
}

TEST(Hub, AttachToAnotherHubAndToNull)
{
    std::vector<std::string> log;
    CDataControl first, second;
    Recorder a("a", &log);
    a.AttachTo(&first);
    a.AttachTo(&second);
    EXPECT_EQ(Deliver(first, log), Names{});
    EXPECT_EQ(Deliver(second, log), (Names{"a"}));
    a.AttachTo(nullptr);
    EXPECT_EQ(a.Control(), nullptr);
    EXPECT_EQ(Deliver(second, log), Names{});
}

TEST(Hub, SelfDetachInsideUpdateLetsLaterObserversReceive)
{
    std::vector<std::string> log;
    CDataControl hub;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    b.action = [](Recorder* self) { self->AttachTo(nullptr); };
    a.AttachTo(&hub);
    b.AttachTo(&hub);
    c.AttachTo(&hub);
    EXPECT_EQ(Deliver(hub, log), (Names{"a", "b", "c"}));
    EXPECT_EQ(Deliver(hub, log), (Names{"a", "c"}));
}

TEST(Hub, DetachingTheNextObserverInsideUpdateSkipsIt)
{
    std::vector<std::string> log;
    CDataControl hub;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    a.action = [&](Recorder*) { hub.Detach(&b); };
    hub.Attach(&a);
    hub.Attach(&b);
    hub.Attach(&c);
    EXPECT_EQ(Deliver(hub, log), (Names{"a", "c"}));
}

TEST(Hub, ObserverAttachedDuringNotifyAtTheTailReceivesTheSameMessage)
{
    std::vector<std::string> log;
    CDataControl hub;
    Recorder a("a", &log), late("late", &log);
    a.action = [&](Recorder* self) {
        self->action = nullptr;
        late.AttachTo(&hub);
    };
    a.AttachTo(&hub);
    EXPECT_EQ(Deliver(hub, log), (Names{"a", "late"}));
}

TEST(Hub, NestedNotifyFromInsideUpdate)
{
    std::vector<std::string> log;
    CDataControl hub;
    Recorder a("a", &log), b("b", &log);
    int depth = 0;
    a.action = [&](Recorder*) {
        if (depth++ == 0) {
            int inner = 0;
            hub.Notify(&inner);
        }
    };
    a.AttachTo(&hub);
    b.AttachTo(&hub);
    EXPECT_EQ(Deliver(hub, log), (Names{"a", "a", "b", "b"}));
}

TEST(Hub, DestroyedObserverLeavesTheList)
{
    std::vector<std::string> log;
    CDataControl hub;
    Recorder a("a", &log);
    {
        Recorder gone("gone", &log);
        gone.AttachTo(&hub);
        a.AttachTo(&hub);
    }
    EXPECT_EQ(Deliver(hub, log), (Names{"a"}));
}

TEST(Hub, NotifyOnAnEmptyListDoesNothing)
{
    CDataControl hub;
    int msg = 0;
    hub.Notify(&msg);
    EXPECT_EQ(hub.Count(), 0);
}

// Frames flow on one thread while another attaches, detaches and destroys
// observers. Each observer writes into its own memory in Update, so a call into
// a destroyed observer is a use after free that the sanitizer build reports; the
// 'inside' flag checks that Detach waits for a running Update to finish.
TEST(Hub, NotifyOnOneThreadWhileAnotherAttachesAndDetaches)
{
    struct Busy : CAObserver {
        std::atomic<int> inside{0};
        std::vector<int> seen = std::vector<int>(64);
        void Update(void* p) override
        {
            inside.fetch_add(1);
            const int v = *static_cast<int*>(p);
            for (int& s : seen)
                s = v;
            std::this_thread::yield();
            inside.fetch_sub(1);
        }
    };
    CDataControl hub;
    Busy steady;
    steady.AttachTo(&hub);
    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    std::thread producer([&] {
        int frame = 0;
        while (!stop.load()) {
            ++frame;
            hub.Notify(&frame);
            delivered.fetch_add(1);
        }
    });
    int checks = 0;
    for (int round = 0; round < 2000; ++round) {
        auto transient = std::make_unique<Busy>();
        // Two whole deliveries while attached: the producer really runs during
        // the round, whatever the scheduler does (on one loaded core it may not
        // get a turn for many rounds).
        const long before = delivered.load();
        transient->AttachTo(&hub);
        while (delivered.load() < before + 2)
            std::this_thread::yield();
        transient->AttachTo(nullptr);
        EXPECT_EQ(transient->inside.load(), 0);
        ++checks;
        transient.reset();   // destroyed right after Detach returned
    }
    stop = true;
    producer.join();
    EXPECT_EQ(checks, 2000);
    EXPECT_GE(delivered.load(), 2 * 2000);
    EXPECT_EQ(hub.Count(), 1);
}

// ---- frame record ----

void FillSource(stDataFrame& f, char* buffer, unsigned bytes)
{
    f.bySource = ZV_SOURCE_SOUNDCARD;
    f.wfx.nChannels = 2;
    f.wfx.nSamplesPerSec = 44100;
    f.wfx.wBitsPerSample = 16;
    f.hdr.lpData = buffer;
    f.hdr.dwBufferLength = 17640;
    f.hdr.dwBytesRecorded = bytes;
}

TEST(DataFrame, ConstructionIsAllZero)
{
    stDataFrame f;
    EXPECT_EQ(f.byClass, ZV_MSG_DATAFRAME);
    EXPECT_EQ(f.bySource, 0);
    EXPECT_EQ(f.wfx.nChannels, 0);
    EXPECT_EQ(f.hdr.lpData, nullptr);
    EXPECT_EQ(f.hdr.dwBytesRecorded, 0u);
    EXPECT_EQ(f.pChain, nullptr);
    EXPECT_EQ(f.wGenType[0] | f.wGenType[1], 0);
}

TEST(DataFrame, CopyOfAnEmptyFrameHasNoSamples)
{
    char buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    stDataFrame src;
    FillSource(src, buffer, 0);
    stDataFrame copy;
    copy.CopyFrom(src);
    EXPECT_EQ(copy.hdr.lpData, nullptr);
    EXPECT_EQ(copy.hdr.dwBytesRecorded, 0u);
    EXPECT_EQ(copy.hdr.dwBufferLength, 17640u);   // kept from the source
    EXPECT_EQ(std::uint32_t(copy.wfx.nSamplesPerSec), 44100u);   // packed: read by value
    src.hdr.lpData = nullptr;   // not ours to free
}

TEST(DataFrame, CopyOwnsItsSamplesAndOutlivesTheProducersReuse)
{
    std::vector<char> device(400);
    for (size_t i = 0; i < device.size(); ++i)
        device[i] = static_cast<char>(i);
    stDataFrame producer;
    producer.wGenType[1] = 3;
    producer.dwGenFreq[1] = 440;
    FillSource(producer, device.data(), 400);

    stDataFrame copy;
    copy.byClass = 7;   // the class byte is not copied
    copy.CopyFrom(producer);
    ASSERT_NE(copy.hdr.lpData, nullptr);
    EXPECT_NE(copy.hdr.lpData, device.data());
    EXPECT_EQ(copy.byClass, 7);
    EXPECT_EQ(copy.wGenType[1], 3);
    EXPECT_EQ(copy.dwGenFreq[1], 440u);

    // The producer reuses its buffer for the next block.
    std::memset(device.data(), 0x55, device.size());
    producer.hdr.dwBytesRecorded = 100;
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(copy.hdr.lpData[i], static_cast<char>(i)) << "at byte " << i;
    EXPECT_EQ(copy.hdr.dwBytesRecorded, 400u);

    // A second copy replaces the first one's samples.
    copy.CopyFrom(producer);
    EXPECT_EQ(copy.hdr.dwBytesRecorded, 100u);
    EXPECT_EQ(copy.hdr.lpData[99], 0x55);
    producer.hdr.lpData = nullptr;
}

TEST(DataFrame, ClearFreesTheSamplesAndTheChain)
{
    char buffer[16] = {};
    stDataFrame src;
    FillSource(src, buffer, 16);
    stDataFrame copy;
    copy.CopyFrom(src);
    copy.pChain = new stSampleBlock{new char[4], new stSampleBlock{new char[4], nullptr}};
    copy.Clear();
    EXPECT_EQ(copy.hdr.lpData, nullptr);
    EXPECT_EQ(copy.hdr.dwBytesRecorded, 0u);
    EXPECT_EQ(copy.pChain, nullptr);
    src.hdr.lpData = nullptr;
}

TEST(DataFrame, WaveFormatIsEighteenPackedBytes)
{
    // Field offsets of the packed wave format, as its consumers read them.
    EXPECT_EQ(sizeof(stWaveFormat), 18u);
    EXPECT_EQ(offsetof(stWaveFormat, nChannels), 2u);
    EXPECT_EQ(offsetof(stWaveFormat, nSamplesPerSec), 4u);
    EXPECT_EQ(offsetof(stWaveFormat, wBitsPerSample), 14u);
    EXPECT_EQ(offsetof(stWaveFormat, cbSize), 16u);
}

} // namespace
