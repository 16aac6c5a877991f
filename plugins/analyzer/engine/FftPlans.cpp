// The shared plans, the planner thread and the wisdom file.
//
// Plans sit in one slot per kind and size (powers of two), published through an
// atomic pointer. A caller counts itself into the slot's users before it reads
// the pointer and out after the transform; the planner thread, which alone
// replaces plans, swaps the pointer and destroys the old plan only once the
// count has been zero, so no transform ever runs on a destroyed plan.
#include "FftPlans.h"

#include "ProfileApp.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kMaxLog = 30;
// Up to this size the measured plan always replaces the quick one.
constexpr std::size_t kMeasureLimit = 65536;
// FFTW's time limits for measuring one plan. FFTW's planner is one per process,
// so a caller that needs a plan for a new size while the planner thread
// measures waits until that measuring ends: the limits bound the wait. FFTW
// keeps no wisdom of a plan whose measuring hit the limit; such a size is
// measured again at the next start.
constexpr double kSmallMeasureSeconds = 2.0;
constexpr double kLargeMeasureSeconds = 3.0;
// A wisdom file larger than this is not wisdom of ours.
constexpr std::uintmax_t kMaxWisdomBytes = 16u << 20;
constexpr const char* kWisdomMagic = "Halvercorn Zentavia transform plans 1";

enum Kind { kReal = 0, kComplex = 1, kKinds = 2 };

struct Slot {
    std::atomic<fftw_plan> plan{nullptr};
    std::atomic<int> users{0};
};

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
using FftwArray = std::unique_ptr<double, FftwFree>;

FftwArray Allocate(std::size_t doubles)
{
    auto* p = static_cast<double*>(fftw_malloc(doubles * sizeof(double)));
    if (!p)
        throw std::bad_alloc();
    return FftwArray(p);
}

// Arrays to plan on (measuring overwrites them) and to time plans with.
struct PlanArrays {
    PlanArrays(Kind kind, std::size_t n)
        : in(Allocate(kind == kReal ? n : 2 * n)), out(Allocate(kind == kReal ? n + 2 : 2 * n))
    {
    }
    FftwArray in, out;
};

fftw_plan MakePlan(Kind kind, std::size_t n, PlanArrays& a, unsigned flags)
{
    const int len = static_cast<int>(n);
    if (kind == kReal)
        return fftw_plan_dft_r2c_1d(len, a.in.get(), reinterpret_cast<fftw_complex*>(a.out.get()),
                                    flags);
    return fftw_plan_dft_1d(len, reinterpret_cast<fftw_complex*>(a.in.get()),
                            reinterpret_cast<fftw_complex*>(a.out.get()), FFTW_FORWARD, flags);
}

void Execute(Kind kind, fftw_plan p, double* in, double* out)
{
    if (kind == kReal)
        fftw_execute_dft_r2c(p, in, reinterpret_cast<fftw_complex*>(out));
    else
        fftw_execute_dft(p, reinterpret_cast<fftw_complex*>(in), reinterpret_cast<fftw_complex*>(out));
}

// 64-bit FNV-1a, for a short fingerprint of the processor's feature list.
std::uint64_t Fingerprint(const std::string& s)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The processor the wisdom was measured on: vendor, model and feature list of
// the first processor, as the kernel reports them.
std::string CpuIdentity()
{
    std::ifstream f("/proc/cpuinfo");
    std::string line, vendor, model, flags;
    while (std::getline(f, line)) {
        if (line.empty() && !vendor.empty())
            break;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        if (key == "vendor_id" && vendor.empty())
            vendor = value;
        else if (key == "model name" && model.empty())
            model = value;
        else if ((key == "flags" || key == "Features") && flags.empty())
            flags = value;
    }
    char print[24];
    std::snprintf(print, sizeof print, "%016llx",
                  static_cast<unsigned long long>(Fingerprint(flags)));
    return (vendor.empty() ? std::string("unknown") : vendor) + " / " + model + " / " + print;
}

// The lines that precede FFTW's own text in a wisdom file.
std::string WisdomHeader()
{
    return std::string(kWisdomMagic) + "\nfftw " + fftw_version + "\ncpu " + CpuIdentity() + "\n";
}

// The workbench's cache folder; the same folder for the command-line tool, the
// benchmarks and anything else that runs the engine without naming itself.
std::string DefaultWisdomPath()
{
    QString dir;
    if (QCoreApplication::applicationName() == QLatin1String(ZV_APPLICATION)
        && QCoreApplication::organizationName() == QLatin1String(ZV_ORGANISATION)) {
        dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    } else {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (!base.isEmpty())
            dir = base + QLatin1Char('/') + QLatin1String(ZV_ORGANISATION) + QLatin1Char('/')
                + QLatin1String(ZV_APPLICATION);
    }
    if (dir.isEmpty())
        return {};
    return (dir + QLatin1String("/fftw-wisdom")).toLocal8Bit().toStdString();
}

// Writes text to path through a temporary file beside it and a rename, so a
// reader never sees half a file. Returns whether the file was replaced.
bool WriteWhole(const std::string& path, const std::string& text)
{
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    const std::string temp = path + ".new" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

// The planner thread runs this library's code until the process ends, so a
// plug-in that carries it must stay mapped after its last dlclose: the library
// marks itself never to be unloaded before the thread starts.
void KeepThisLibraryLoaded()
{
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&KeepThisLibraryLoaded), &info) != 0 && info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class Planner {
public:
    // Never destroyed: the planner thread may still be measuring when the
    // process ends, and it must find everything it uses in place.
    static Planner& The()
    {
        static Planner* const planner = new Planner;
        return *planner;
    }

    Slot& At(Kind kind, int log) { return m_slots[kind][log]; }

    // Gives the slot a plan if it has none (on the caller's thread: from the
    // wisdom, or a quick one while the planner thread measures).
    void Provide(Kind kind, int log);

    void SetWisdomFile(const std::string& path)
    {
        std::lock_guard lock(m_planLock);
        m_wisdomPath = path;
        m_pathChosen = true;
    }
    std::string WisdomFile()
    {
        std::lock_guard lock(m_planLock);
        ChoosePath();
        return m_wisdomPath;
    }
    EFftWisdom WisdomState() const { return m_wisdomState.load(); }
    CFftPlanCounts Counts() const
    {
        CFftPlanCounts c;
        c.fromWisdom = m_fromWisdom.load();
        c.estimated = m_estimated.load();
        c.measured = m_measured.load();
        c.replaced = m_replaced.load();
        c.wisdomWrites = m_wisdomWrites.load();
        return c;
    }
    void WaitIdle()
    {
        std::unique_lock lock(m_jobLock);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_working; });
    }
    void Forget();

private:
    Planner() { fftw_make_planner_thread_safe(); }

    void ChoosePath()
    {
        if (!m_pathChosen) {
            m_wisdomPath = DefaultWisdomPath();
            m_pathChosen = true;
        }
    }
    void ReadWisdom();   // under m_planLock
    void Queue(Kind kind, int log);
    void ThreadLoop();
    void Measure(Kind kind, int log);
    bool Faster(Kind kind, fftw_plan candidate, fftw_plan current, PlanArrays& a, std::size_t n);
    void WriteWisdom();

    // Everything that calls FFTW's planner (and the slots' first plans).
    std::mutex m_planLock;
    Slot m_slots[kKinds][kMaxLog + 1];
    bool m_pathChosen = false;
    bool m_wisdomRead = false;
    std::string m_wisdomPath;
    std::string m_wisdomHeader;
    std::atomic<EFftWisdom> m_wisdomState{EFftWisdom::NotRead};

    std::atomic<unsigned long> m_fromWisdom{0}, m_estimated{0}, m_measured{0}, m_replaced{0},
        m_wisdomWrites{0};

    // The planner thread's work.
    std::mutex m_jobLock;
    std::condition_variable m_wake, m_idle;
    std::deque<std::pair<Kind, int>> m_jobs;
    bool m_working = false;
    bool m_threadStarted = false;
    bool m_measuredSinceWrite = false;   // planner thread only
};

void Planner::Provide(Kind kind, int log)
{
    std::lock_guard lock(m_planLock);
    Slot& slot = m_slots[kind][log];
    if (slot.plan.load())
        return;
    ReadWisdom();
    const std::size_t n = std::size_t(1) << log;
    PlanArrays arrays(kind, n);
    fftw_plan p = MakePlan(kind, n, arrays, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (p) {
        ++m_fromWisdom;
    } else {
        p = MakePlan(kind, n, arrays, FFTW_ESTIMATE);
        if (!p)
            throw std::bad_alloc();
        ++m_estimated;
        Queue(kind, log);
    }
    slot.plan.store(p);
}

void Planner::ReadWisdom()
{
    if (m_wisdomRead)
        return;
    m_wisdomRead = true;
    ChoosePath();
    if (m_wisdomHeader.empty())
        m_wisdomHeader = WisdomHeader();
    EFftWisdom state = EFftWisdom::None;
    std::error_code ec;
    const auto size = m_wisdomPath.empty() ? 0 : std::filesystem::file_size(m_wisdomPath, ec);
    std::ifstream f;
    if (!m_wisdomPath.empty() && !ec)
        f.open(m_wisdomPath, std::ios::binary);
    if (f.is_open()) {
        state = EFftWisdom::Damaged;
        std::string text;
        if (size <= kMaxWisdomBytes) {
            std::ostringstream all;
            all << f.rdbuf();
            text = all.str();
        }
        // The header: our mark, then FFTW's version and the processor, a
        // line each; FFTW's own text follows.
        std::size_t body = 0;
        for (int line = 0; line < 3 && body != std::string::npos; ++line) {
            body = text.find('\n', body);
            if (body != std::string::npos)
                ++body;
        }
        const std::size_t magicLen = std::char_traits<char>::length(kWisdomMagic);
        const bool ours = text.size() > magicLen && text.compare(0, magicLen, kWisdomMagic) == 0
            && text[magicLen] == '\n';
        if (!ours || body == std::string::npos) {
            state = EFftWisdom::Damaged;
        } else if (text.compare(0, body, m_wisdomHeader) != 0) {
            state = EFftWisdom::Foreign;
        } else if (fftw_import_wisdom_from_string(text.c_str() + body)) {
            state = EFftWisdom::Loaded;
        } else {
            fftw_forget_wisdom();   // nothing half-read stays
        }
    }
    m_wisdomState = state;
}

void Planner::Queue(Kind kind, int log)
{
    std::lock_guard lock(m_jobLock);
    if (!m_threadStarted) {
        KeepThisLibraryLoaded();
        try {
            std::thread(&Planner::ThreadLoop, this).detach();
        } catch (const std::system_error&) {
            return;   // no planner thread: the quick plan stays
        }
        m_threadStarted = true;
    }
    m_jobs.emplace_back(kind, log);
    m_wake.notify_one();
}

void Planner::ThreadLoop()
{
    // Measuring takes seconds: let the work that draws and analyses go first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    for (;;) {
        std::pair<Kind, int> job;
        {
            std::unique_lock lock(m_jobLock);
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            job = m_jobs.front();
            m_jobs.pop_front();
            m_working = true;
        }
        try {
            Measure(job.first, job.second);
        } catch (const std::bad_alloc&) {
            // No room to measure this size now: its quick plan stays.
        }
        bool last;
        {
            std::lock_guard lock(m_jobLock);
            last = m_jobs.empty();
        }
        if (last && m_measuredSinceWrite) {
            m_measuredSinceWrite = false;
            WriteWisdom();
        }
        std::lock_guard lock(m_jobLock);
        m_working = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

void Planner::Measure(Kind kind, int log)
{
    const std::size_t n = std::size_t(1) << log;
    PlanArrays arrays(kind, n);
    fftw_plan measured;
    {
        std::lock_guard lock(m_planLock);
        fftw_set_timelimit(n <= kMeasureLimit ? kSmallMeasureSeconds : kLargeMeasureSeconds);
        measured = MakePlan(kind, n, arrays, FFTW_MEASURE);
        fftw_set_timelimit(FFTW_NO_TIMELIMIT);
    }
    if (!measured)
        return;
    ++m_measured;
    m_measuredSinceWrite = true;
    Slot& slot = m_slots[kind][log];
    if (n > kMeasureLimit && !Faster(kind, measured, slot.plan.load(), arrays, n)) {
        std::lock_guard lock(m_planLock);
        fftw_destroy_plan(measured);
        return;
    }
    fftw_plan old = slot.plan.exchange(measured);
    // Transforms that read the old plan have counted themselves in; once the
    // count has been zero after the swap, every later one reads the new plan.
    for (int users = slot.users.load(); users != 0; users = slot.users.load())
        slot.users.wait(users);
    {
        std::lock_guard lock(m_planLock);
        if (old)
            fftw_destroy_plan(old);
    }
    ++m_replaced;
}

// Whether candidate beats current on these arrays (best of three runs each,
// taken in turns, by at least 3 %).
bool Planner::Faster(Kind kind, fftw_plan candidate, fftw_plan current, PlanArrays& a, std::size_t n)
{
    if (!current)
        return true;
    // Input that is neither zero nor tiny (denormals would distort the timing);
    // both transforms are out of place and leave it as it is.
    double* in = a.in.get();
    double* out = a.out.get();
    std::uint32_t x = 1;
    const std::size_t values = kind == kReal ? n : 2 * n;
    for (std::size_t i = 0; i < values; ++i) {
        x = x * 1664525u + 1013904223u;
        in[i] = static_cast<double>(x >> 8) / 16777216.0 - 0.5;
    }
    using Clock = std::chrono::steady_clock;
    double best[2] = {1e300, 1e300};
    for (int round = 0; round < 3; ++round) {
        for (int which = 0; which < 2; ++which) {
            const auto t0 = Clock::now();
            Execute(kind, which == 0 ? candidate : current, in, out);
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            best[which] = std::min(best[which], t);
        }
    }
    return best[0] < 0.97 * best[1];
}

void Planner::WriteWisdom()
{
    std::string text;
    std::string path;
    {
        std::lock_guard lock(m_planLock);
        path = m_wisdomPath;
        if (path.empty())
            return;
        text = m_wisdomHeader;
        fftw_export_wisdom(
            [](char c, void* data) { static_cast<std::string*>(data)->push_back(c); }, &text);
    }
    if (WriteWhole(path, text))
        ++m_wisdomWrites;
}

void Planner::Forget()
{
    {
        std::lock_guard lock(m_jobLock);
        m_jobs.clear();
    }
    WaitIdle();
    std::lock_guard lock(m_planLock);
    for (auto& kind : m_slots) {
        for (Slot& slot : kind) {
            if (fftw_plan p = slot.plan.exchange(nullptr))
                fftw_destroy_plan(p);
        }
    }
    fftw_forget_wisdom();
    m_wisdomRead = false;
    m_wisdomState = EFftWisdom::NotRead;
}

// Runs the plan of the slot on the arrays, making one first if needed.
void Run(Kind kind, std::size_t n, double* in, double* out)
{
    if (n < 2 || !std::has_single_bit(n) || std::countr_zero(n) > kMaxLog)
        throw std::bad_alloc();
    const int log = std::countr_zero(n);
    Planner& planner = Planner::The();
    Slot& slot = planner.At(kind, log);
    if (!slot.plan.load(std::memory_order_acquire))
        planner.Provide(kind, log);
    slot.users.fetch_add(1);
    Execute(kind, slot.plan.load(), in, out);
    if (slot.users.fetch_sub(1) == 1)
        slot.users.notify_all();
}

} // namespace

void FftSetWisdomFile(const std::string& path)
{
    Planner::The().SetWisdomFile(path);
}

std::string FftWisdomFile()
{
    return Planner::The().WisdomFile();
}

EFftWisdom FftWisdomState()
{
    return Planner::The().WisdomState();
}

CFftPlanCounts FftPlanCounts()
{
    return Planner::The().Counts();
}

void FftWaitForPlanner()
{
    Planner::The().WaitIdle();
}

void FftForgetPlans()
{
    Planner::The().Forget();
}

void FftExecuteReal(std::size_t n, double* in, double* outComplex)
{
    Run(kReal, n, in, outComplex);
}

void FftExecuteComplex(std::size_t n, double* inComplex, double* outComplex)
{
    Run(kComplex, n, inComplex, outComplex);
}
