// SPDX-License-Identifier: MIT
// Runs one command line through bash and appends "wall cpu rss_kib" to a
// file: wall time from a monotonic clock around the child, CPU time (user +
// system) and peak resident memory from the child's own usage (wait4), all
// finer than the hundredths of a second of /usr/bin/time, which is all that
// separates the two sides of the small-entry cases. The child is forked from
// this small process, so its peak memory is the command's own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: timed_run COMMAND OUT\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl("/bin/bash", "bash", "-c", argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 1;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  FILE* out = std::fopen(argv[2], "a");
  if (!out) return 1;
  std::fprintf(out, "%.4f %.4f %ld\n", wall.count(), cpu, usage.ru_maxrss);
  std::fclose(out);
  return 0;
}
