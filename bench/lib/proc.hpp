// What /proc tells about a process: one thread's CPU time, its wakes, the peak memory, and where
// the running program itself lives.
#pragma once

#include <sys/types.h>

#include <string>

namespace pp::bench {

// CPU time one thread of another process has used, in seconds: the scheduler's run time, which
// is kept in nanoseconds (the clock-tick counts of /proc/PID/stat are too coarse for 0.01 %).
// 0 when the thread is gone.
double threadCpuSeconds(pid_t pid, pid_t tid);

// The times the process's threads have been switched to so far, all of them together: each
// thread's voluntary context switches (it slept and was woken) and nonvoluntary ones (it was
// preempted). A count, the same on every machine for the same run: a program left alone that
// sleeps until something happens adds none. Threads that have ended no longer count.
long contextSwitches(pid_t pid);

// The process's peak resident set (VmHWM), in KiB; 0 once it is gone.
long peakRssKiB(pid_t pid);
// The process's present resident set (VmRSS), in KiB; 0 once it is gone.
long rssKiB(pid_t pid);

// The directory of the running executable, or "." when /proc/self/exe cannot be read.
std::string selfDir();

}  // namespace pp::bench
