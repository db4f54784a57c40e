#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/teardown.hpp"

namespace kilnar {

namespace {

// A pipe whose ends are closed on destruction; both ends are close-on-exec,
// so only the descriptors duplicated onto 0, 1 and 2 reach the child.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_read();
        close_write();
    }
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

std::vector<std::string> child_environment(const ProcessRequest& request) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    for (const auto& [name, value] : request.environment) {
        const std::string prefix = name + "=";
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (value) entries.push_back(prefix + *value);
    }
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// A write to a child that closed its input must fail with EPIPE rather than
// end this process. Ignored once for the whole process and never restored:
// saving and restoring the disposition around each call would race between
// threads that run children at the same time.
void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Milliseconds left until `deadline` for poll, rounded up; -1 without one.
int poll_timeout(const Deadline& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// Feeds the input and drains both outputs at once, so that neither side
// blocks on a full pipe, until both outputs end or a limit is hit.
Status exchange(Pipe& input, Pipe& output, Pipe& errors, const ProcessRequest& request, const Deadline& deadline,
                ProcessResult& result) {
    const std::string_view text = request.input;
    std::size_t written = 0;
    if (text.empty()) input.close_write();
    else fcntl(input.write_end, F_SETFL, fcntl(input.write_end, F_GETFL) | O_NONBLOCK);
    char buffer[65536];
    while (input.write_end >= 0 || output.read_end >= 0 || errors.read_end >= 0) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            result.limit_hit = ProcessLimit::Time;
            return {};
        }
        pollfd fds[3] = {{input.write_end, POLLOUT, 0}, {output.read_end, POLLIN, 0}, {errors.read_end, POLLIN, 0}};
        const int ready = poll(fds, 3, poll_timeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Error(os_error_text(errno));
        }
        if (fds[0].fd >= 0 && fds[0].revents != 0) {
            const ssize_t n = ::write(input.write_end, text.data() + written, text.size() - written);
            if (n >= 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) input.close_write();  // the child stopped reading
            if (written == text.size()) input.close_write();
        }
        Pipe* sources[2] = {&output, &errors};
        std::string* sinks[2] = {&result.output, &result.errors};
        for (int i = 0; i < 2; ++i) {
            if (fds[i + 1].fd < 0 || fds[i + 1].revents == 0) continue;
            const ssize_t n = ::read(sources[i]->read_end, buffer, sizeof buffer);
            if (n > 0) sinks[i]->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) sources[i]->close_read();
        }
        if (result.output.size() + result.errors.size() > request.output_limit) {
            result.limit_hit = ProcessLimit::Output;
            return {};
        }
    }
    return {};
}

// Waits until the child has ended, without reaping it; false when the
// deadline came first.
bool ended_in_time(pid_t pid, const Deadline& deadline) {
    if (!deadline) return true;
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd ended{handle, POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&ended, 1, poll_timeout(deadline));
        } while ((ready < 0 && errno == EINTR) || (ready == 0 && std::chrono::steady_clock::now() < *deadline));
        ::close(handle);
        return ready != 0;  // a failed poll leaves it to the blocking wait
    }
    // A kernel without process handles: look now and then.
    while (std::chrono::steady_clock::now() < *deadline) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits for the child to end and reaps it; it is forgotten by the teardown
// registry in between, while its process id is still its own.
Result<int> wait_for(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            const int code = errno;
            forget_child(pid);
            return Error(os_error_text(code));
        }
    }
    forget_child(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return Error(os_error_text(errno));
    }
    return status;
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name) {
    const std::string dirs = environment_variable("PATH").value_or("/bin:/usr/bin");
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        const std::string_view dir = std::string_view(dirs).substr(start, end - start);
        start = end + 1;
        // The current directory is most often the linted repository's, which
        // must not choose the program that runs.
        if (!dir.starts_with('/')) continue;
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

Result<ProcessResult> run_process(const ProcessRequest& request, std::error_code* start_error) {
    if (request.argv.empty()) return Error("No program to run");
    // A bare name is looked up here, never by the spawn's own search, which
    // would also look in relative PATH entries.
    std::string program = request.argv[0];
    if (program.find('/') == std::string::npos) {
        const std::optional<std::filesystem::path> found = find_program(program);
        if (!found) {
            if (start_error != nullptr) *start_error = std::error_code(ENOENT, std::generic_category());
            return Error(os_error_text(ENOENT));
        }
        program = found->native();
    }
    Pipe input, output, errors;
    if (!input.open() || !output.open() || !errors.open()) return Error(os_error_text(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read_end, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write_end, STDERR_FILENO);
    if (request.working_dir) posix_spawn_file_actions_addchdir_np(&actions, request.working_dir->c_str());

    // The child starts with default signal handling whatever this process
    // ignores, in a process group of its own (see support/teardown.hpp).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv_texts = request.argv;
    std::vector<std::string> env_texts = child_environment(request);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);
    int rc = 0;
    const pid_t pid = start_tracked_child(
        [&](int& error_number) -> pid_t {
            pid_t started = 0;
            error_number = posix_spawn(&started, program.c_str(), &actions, &attributes, argv.data(), envp.data());
            return error_number == 0 ? started : -1;
        },
        rc);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pid < 0) {
        if (start_error != nullptr) *start_error = std::error_code(rc, std::generic_category());
        return Error(os_error_text(rc));
    }
    input.close_read();
    output.close_write();
    errors.close_write();

    ProcessResult result;
    ignore_sigpipe();
    Deadline deadline;
    if (request.time_limit) deadline = std::chrono::steady_clock::now() + *request.time_limit;
    const Status exchanged = exchange(input, output, errors, request, deadline, result);
    input.close_write();
    output.close_read();
    errors.close_read();
    // A child may close its outputs and still run.
    if (exchanged && result.limit_hit == ProcessLimit::None && !ended_in_time(pid, deadline)) {
        result.limit_hit = ProcessLimit::Time;
    }
    // A child that hit a limit is ended with whatever it started, which may
    // hold its output pipes open.
    if (result.limit_hit != ProcessLimit::None || !exchanged) ::kill(-pid, SIGKILL);
    auto status = wait_for(pid);
    if (!status) return std::move(status).error();
    if (!exchanged) return exchanged.error();
    if (WIFSIGNALED(*status)) result.signal = WTERMSIG(*status);
    else result.exit_code = WEXITSTATUS(*status);
    return result;
}

}  // namespace kilnar
