// Signals a child process only while it runs. A QProcess that has ended reports
// process id 0, and kill(0, ...) would signal the whole process group: the test
// runner and everything it started.
#pragma once
#include <QProcess>

#include <csignal>
#include <sys/types.h>

inline void SignalChild(const QProcess& process, int sig)
{
    const qint64 pid = process.processId();
    if (pid > 0 && process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(pid), sig);
}
