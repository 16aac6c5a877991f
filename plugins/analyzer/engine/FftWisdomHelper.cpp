// corvanta-fft-planner: measures transform plans in a process of its own and
// keeps them in the wisdom file, so that measuring the large sizes (seconds to
// minutes) never holds the planner of the program that analyses.
//
//   corvanta-fft-planner [--now] WISDOM-FILE PARENT-PID JOB...
//
// A JOB is r<n> (real input) or c<n> (complex input), n a power of two. The
// helper ends with its parent (it is of no use to anyone else), waits for any
// other helper that measures into the same file, takes the file's wisdom, and
// measures each job the wisdom does not know yet with FFTW_MEASURE, writing the
// file after each one. A killed helper leaves the file as it was before its
// last write. It measures at a low priority, so that the program that started
// it goes on analysing and drawing smoothly; with --now (someone waits for the
// wisdom, as when preparing it for the benchmarks) at the caller's priority.
//
// Exit status: 0 every job is in the file; 1 bad arguments; 2 the file could
// not be written; 3 no memory for a job; 4 the parent is gone.
#include "FftWisdom.h"

#include <fftw3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Job {
    zvfft::Kind kind;
    std::size_t n;
};

// Whether the wisdom in memory already makes a measured plan of the job.
bool Known(const Job& job, double* in, double* out)
{
    fftw_plan p = zvfft::MakePlan(job.kind, job.n, in, out, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (!p)
        return false;
    fftw_destroy_plan(p);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool now = argc > 1 && std::strcmp(argv[1], "--now") == 0;
    if (now)
        ++first;
    if (argc < first + 3) {
        std::fprintf(stderr, "usage: %s [--now] WISDOM-FILE PARENT-PID JOB...\n", argv[0]);
        return 1;
    }
    const std::string path = argv[first];
    char* end = nullptr;
    const long parent = std::strtol(argv[first + 1], &end, 10);
    std::vector<Job> jobs;
    for (int i = first + 2; i < argc; ++i) {
        Job job{};
        if (!zvfft::ParseJobArgument(argv[i], &job.kind, &job.n)) {
            std::fprintf(stderr, "%s: not a job: %s\n", argv[0], argv[i]);
            return 1;
        }
        jobs.push_back(job);
    }
    if (path.empty() || *end != '\0' || parent <= 1)
        return 1;
    // Gone with the parent; a parent that went before this line was reached
    // shows as a new parent process.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(parent))
        return 4;
    // The analysis and the drawing go first.
    if (!now)
        ::setpriority(PRIO_PROCESS, 0, 10);

    // One helper measures into a file at a time; a second one waits and then
    // finds most of its jobs known.
    // A folder where nothing can be written ends the helper before it
    // measures for nothing.
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    const int measuring = ::open((path + ".measuring").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (measuring < 0)
        return 2;
    while (::flock(measuring, LOCK_EX) != 0 && errno == EINTR) {
    }
    const std::string header = zvfft::WisdomHeader();
    std::string body;
    if (zvfft::ReadWisdomFile(path, header, &body) == EFftWisdom::Loaded)
        zvfft::ImportWisdom(body);

    for (const Job& job : jobs) {
        double* in = fftw_alloc_real(zvfft::InputDoubles(job.kind, job.n));
        double* out = fftw_alloc_real(zvfft::OutputDoubles(job.kind, job.n));
        if (!in || !out) {
            fftw_free(in);
            fftw_free(out);
            return 3;
        }
        if (!Known(job, in, out)) {
            fftw_plan p = zvfft::MakePlan(job.kind, job.n, in, out, FFTW_MEASURE);
            if (!p) {
                fftw_free(in);
                fftw_free(out);
                return 3;
            }
            fftw_destroy_plan(p);
            if (!zvfft::WriteWisdomMerged(path, header)) {
                fftw_free(in);
                fftw_free(out);
                return 2;
            }
        }
        fftw_free(in);
        fftw_free(out);
    }
    return 0;
}
