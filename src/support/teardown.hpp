#pragma once
// What the process must not leave behind: its running child processes and
// its private temporary directories, and their removal when the run is
// stopped or a termination signal arrives.
//
// Children are started in their own process group, so that killing the
// group also ends what a child started itself. Every start and every
// directory is registered while the registry is locked, so a teardown that
// begins meanwhile cannot miss one. Thread-safe.
//
// Typical use:
//     end_run_on_termination_signals();   // once, at the start of the program
//     pid_t pid = start_tracked_child([&] { return spawn_in_own_group(...); });
//     ... wait for it without reaping (WNOWAIT) ...; forget_child(pid); reap it.
#include <sys/types.h>

#include <filesystem>
#include <functional>

#include "support/error.hpp"

namespace kilnar {

// On SIGTERM, SIGINT, SIGHUP (a closed terminal or SSH session) or SIGQUIT: kills every tracked child's process group,
// removes every tracked directory, then raises the signal again with its default action, so the process ends as the
// signal would have ended it (status 128 + N in a shell). A signal ignored when this is called stays ignored. Installed
// once per process; later calls do nothing.
void end_run_on_termination_signals();

// Calls `spawn` with the registry locked; a child it starts (its process id,
// also its process group id) is tracked until forget_child. Returns what
// `spawn` returned (a negative value for a failed start, with the error
// number for the caller in `error_number`). After stop_child_processes,
// `spawn` is not called and the start fails with ECANCELED.
pid_t start_tracked_child(const std::function<pid_t(int& error_number)>& spawn, int& error_number);

// The child has ended; call before it is reaped, so that its process id
// cannot have been given to another process while it is still tracked.
void forget_child(pid_t pid);

// Kills every tracked child's process group now, and refuses every later
// start: for a run that stops early and wants its workers back soon.
void stop_child_processes();

// Calls `make` with the registry locked and tracks the directory it made
// until untrack_directory. A file (the temporary file of a replacement)
// is tracked the same way: the teardown removes either.
Result<std::filesystem::path> make_tracked_directory(const std::function<Result<std::filesystem::path>()>& make);
void untrack_directory(const std::filesystem::path& path);

}  // namespace kilnar
