#include "support/teardown.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace kilnar {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<pid_t> children;
    std::vector<std::filesystem::path> directories;
    bool stopped = false;
};

// Never destroyed: the signal watcher and worker threads may use it while
// the process exits.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

void kill_children(Registry& state) {
    for (const pid_t pid : state.children) ::kill(-pid, SIGKILL);
}

// The write end of the pipe through which the handler hands a signal to the
// watcher thread, which may lock and remove files (a handler may not).
int g_signal_pipe = -1;

extern "C" void hand_over_signal(int signal_number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    static_cast<void>(::write(g_signal_pipe, &byte, 1));
    errno = saved;
}

[[noreturn]] void tear_down_and_end(int signal_number) {
    Registry& state = registry();
    // Held until the process ends: no child starts and no directory is made
    // after this point.
    state.mutex.lock();
    state.stopped = true;
    kill_children(state);
    // A worker may still be writing a script into a directory; a few
    // rounds outlast it, since its next start waits for the lock forever.
    constexpr int kRounds = 100;
    for (const std::filesystem::path& directory : state.directories) {
        std::error_code error;
        for (int round = 0; round < kRounds; ++round) {
            std::filesystem::remove_all(directory, error);
            if (!error) break;
        }
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

void watch_signals(int read_end) {
    while (true) {
        unsigned char byte = 0;
        const ssize_t count = ::read(read_end, &byte, 1);
        if (count == 1) tear_down_and_end(byte);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
    }
}

}  // namespace

void end_run_on_termination_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        g_signal_pipe = fds[1];
        std::thread(watch_signals, fds[0]).detach();
        struct sigaction action {};
        action.sa_handler = hand_over_signal;
        sigemptyset(&action.sa_mask);
        // Interrupted reads, writes and waits resume; the watcher does the work.
        action.sa_flags = SA_RESTART;
        for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            // A signal ignored from the start (a job started in the
            // background by a shell) stays ignored.
            struct sigaction current {};
            if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            ::sigaction(signal_number, &action, nullptr);
        }
    });
}

pid_t start_tracked_child(const std::function<pid_t(int& error_number)>& spawn, int& error_number) {
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    if (state.stopped) {
        error_number = ECANCELED;
        return -1;
    }
    const pid_t pid = spawn(error_number);
    if (pid > 0) state.children.push_back(pid);
    return pid;
}

void forget_child(pid_t pid) {
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    std::erase(state.children, pid);
}

void stop_child_processes() {
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    state.stopped = true;
    kill_children(state);
}

Result<std::filesystem::path> make_tracked_directory(const std::function<Result<std::filesystem::path>()>& make) {
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    auto made = make();
    if (made) state.directories.push_back(*made);
    return made;
}

void untrack_directory(const std::filesystem::path& path) {
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    std::erase(state.directories, path);
}

}  // namespace kilnar
