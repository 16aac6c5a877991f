// The shared plans, the planner thread and the wisdom file.
//
// Plans sit in one slot per kind and size (powers of two), published through an
// atomic pointer. A caller counts itself into the slot's users before it reads
// the pointer and out after the transform; the planner thread, which alone
// replaces plans, swaps the pointer and destroys the old plan only once the
// count has been zero, so no transform ever runs on a destroyed plan.
#include "FftPlans.h"

#include "FftWisdom.h"
#include "KeepLoaded.h"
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
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using zvfft::Kind;
using zvfft::kComplex;
using zvfft::kKinds;
using zvfft::kReal;

constexpr int kMaxLog = 30;
// Up to this size the measured plan always replaces the quick one.
constexpr std::size_t kMeasureLimit = 65536;
// FFTW's time limits for measuring one plan on the planner thread. FFTW's
// planner is one per process, so a caller that needs a plan for a new size
// while the planner thread measures waits until that measuring ends: the limits
// bound the wait. FFTW keeps no wisdom of a plan whose measuring hit the limit;
// such a size is measured again at the next start. Sizes above kMeasureLimit
// are measured by the helper program without a limit (see FftPlans.h); the
// large limit serves only when the helper cannot be started.
constexpr double kSmallMeasureSeconds = 2.0;
constexpr double kLargeMeasureSeconds = 3.0;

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
        : in(Allocate(zvfft::InputDoubles(kind, n))), out(Allocate(zvfft::OutputDoubles(kind, n)))
    {
    }
    FftwArray in, out;
};

fftw_plan MakePlan(Kind kind, std::size_t n, PlanArrays& a, unsigned flags)
{
    return zvfft::MakePlan(kind, n, a.in.get(), a.out.get(), flags);
}

void Execute(Kind kind, fftw_plan p, double* in, double* out)
{
    if (kind == kReal)
        fftw_execute_dft_r2c(p, in, reinterpret_cast<fftw_complex*>(out));
    else
        fftw_execute_dft(p, reinterpret_cast<fftw_complex*>(in), reinterpret_cast<fftw_complex*>(out));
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

// The helper program beside the module that carries this code (a plug-in, or
// the executable that links the engine), else beside the executable; empty
// when there is none.
std::string DefaultHelperPath()
{
    std::vector<std::filesystem::path> folders;
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&DefaultWisdomPath), &info) != 0 && info.dli_fname)
        folders.push_back(std::filesystem::path(info.dli_fname).parent_path());
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        folders.push_back(exe.parent_path());
    for (const auto& folder : folders) {
        const auto helper = folder / zvfft::kHelperName;
        if (!folder.empty() && ::access(helper.c_str(), X_OK) == 0)
            return helper.string();
    }
    return {};
}

// The planner thread runs this library's code until the process ends, so a
// plug-in that carries it must stay mapped after its last dlclose: the library
// marks itself never to be unloaded before the thread starts.
void KeepThisLibraryLoaded()
{
    KeepLibraryLoaded(reinterpret_cast<const void*>(&KeepThisLibraryLoaded));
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
        c.childRuns = m_childRuns.load();
        c.childFailures = m_childFailures.load();
        return c;
    }
    void WaitIdle()
    {
        std::unique_lock lock(m_jobLock);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_working; });
    }
    int WaitForChild()
    {
        std::unique_lock lock(m_jobLock);
        m_childChanged.wait(lock, [this] { return m_child != 0 || (m_jobs.empty() && !m_working); });
        return m_child;
    }
    void SetHelper(const std::string& path)
    {
        std::lock_guard lock(m_planLock);
        m_helperPath = path;
        m_helperChosen = true;
    }
    std::string Helper()
    {
        std::lock_guard lock(m_planLock);
        ChooseHelper();
        return m_helperPath;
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
    fftw_plan MeasureInChild(Kind kind, std::size_t n, PlanArrays& arrays,
                             const std::string& helper, const std::string& path);
    void ChooseHelper()
    {
        if (!m_helperChosen) {
            m_helperPath = DefaultHelperPath();
            m_helperChosen = true;
        }
    }
    bool Faster(Kind kind, fftw_plan candidate, fftw_plan current, PlanArrays& a, std::size_t n);
    void WriteWisdom();

    // Everything that calls FFTW's planner (and the slots' first plans).
    std::mutex m_planLock;
    Slot m_slots[kKinds][kMaxLog + 1];
    bool m_pathChosen = false;
    bool m_helperChosen = false;
    std::string m_helperPath;
    bool m_wisdomRead = false;
    std::string m_wisdomPath;
    std::string m_wisdomHeader;
    std::atomic<EFftWisdom> m_wisdomState{EFftWisdom::NotRead};

    std::atomic<unsigned long> m_fromWisdom{0}, m_estimated{0}, m_measured{0}, m_replaced{0},
        m_wisdomWrites{0}, m_childRuns{0}, m_childFailures{0};

    // The planner thread's work.
    std::mutex m_jobLock;
    std::condition_variable m_wake, m_idle, m_childChanged;
    pid_t m_child = 0;   // the helper program while it measures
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
        m_wisdomHeader = zvfft::WisdomHeader();
    std::string body;
    EFftWisdom state = zvfft::ReadWisdomFile(m_wisdomPath, m_wisdomHeader, &body);
    if (state == EFftWisdom::Loaded && !zvfft::ImportWisdom(body))
        state = EFftWisdom::Damaged;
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
        if (m_jobs.empty()) {
            m_idle.notify_all();
            m_childChanged.notify_all();
        }
    }
}

void Planner::Measure(Kind kind, int log)
{
    const std::size_t n = std::size_t(1) << log;
    PlanArrays arrays(kind, n);
    fftw_plan measured = nullptr;
    std::string helper, path;
    {
        std::lock_guard lock(m_planLock);
        ChooseHelper();
        helper = m_helperPath;
        path = m_wisdomPath;
    }
    const bool helperAtHand = !helper.empty() && !path.empty();
    if (n > kMeasureLimit && helperAtHand) {
        measured = MeasureInChild(kind, n, arrays, helper, path);
        if (!measured)
            return;   // the quick plan stays
    } else {
        bool kept = false;
        {
            std::lock_guard lock(m_planLock);
            fftw_set_timelimit(n <= kMeasureLimit ? kSmallMeasureSeconds : kLargeMeasureSeconds);
            measured = MakePlan(kind, n, arrays, FFTW_MEASURE);
            fftw_set_timelimit(FFTW_NO_TIMELIMIT);
            if (!measured)
                return;
            // FFTW keeps no wisdom of a plan whose measuring hit the time
            // limit (a busy machine): the helper measures it without one.
            if (fftw_plan known = MakePlan(kind, n, arrays, FFTW_MEASURE | FFTW_WISDOM_ONLY)) {
                fftw_destroy_plan(known);
                kept = true;
                m_measuredSinceWrite = true;   // the helper writes its own
            }
        }
        if (!kept && helperAtHand) {
            if (fftw_plan better = MeasureInChild(kind, n, arrays, helper, path)) {
                std::lock_guard lock(m_planLock);
                fftw_destroy_plan(measured);
                measured = better;
            }
        }
    }
    ++m_measured;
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

// Has the helper program measure one plan into the wisdom file and takes the
// plan from the file once it is done; null when the helper failed, was killed
// or could not be started (the quick plan stays until the next start).
fftw_plan Planner::MeasureInChild(Kind kind, std::size_t n, PlanArrays& arrays,
                                  const std::string& helper, const std::string& path)
{
    const std::string parent = std::to_string(::getpid());
    const std::string job = zvfft::JobArgument(kind, n);
    std::vector<char*> argv{const_cast<char*>(helper.c_str()), const_cast<char*>(path.c_str()),
                            const_cast<char*>(parent.c_str()), const_cast<char*>(job.c_str()),
                            nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing of ours stays open in the helper (a pipe would not see its end
    // while the helper measures); standard error stays for its messages.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ++m_childFailures;
        return nullptr;
    }
    ++m_childRuns;
    {
        std::lock_guard lock(m_jobLock);
        m_child = pid;
        m_childChanged.notify_all();
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    {
        std::lock_guard lock(m_jobLock);
        m_child = 0;
        m_childChanged.notify_all();
    }
    // Nobody else reaps this child; without its status (ECHILD: children are
    // reaped by the system) the file tells whether it measured.
    const bool ok = waited < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fftw_plan p = nullptr;
    if (ok) {
        std::lock_guard lock(m_planLock);
        std::string body;
        if (zvfft::ReadWisdomFile(path, m_wisdomHeader, &body) == EFftWisdom::Loaded)
            zvfft::ImportWisdom(body);
        p = MakePlan(kind, n, arrays, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    }
    if (!p)
        ++m_childFailures;
    return p;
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
    std::lock_guard lock(m_planLock);
    if (zvfft::WriteWisdomMerged(m_wisdomPath, m_wisdomHeader))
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

void FftSetPlannerHelper(const std::string& path)
{
    Planner::The().SetHelper(path);
}

std::string FftPlannerHelper()
{
    return Planner::The().Helper();
}

int FftWaitForPlannerChild()
{
    return Planner::The().WaitForChild();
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
