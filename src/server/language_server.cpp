/*
 * Runs a language server over two file descriptors. A reader thread turns the input into frames
 * and queues them in a bounded EventQueue. The main loop in serve takes events off that queue,
 * handles JSON-RPC requests and notifications, and writes answers to the output descriptor. Open
 * documents are kept by URI: each change bumps a shared generation counter and sets a due time,
 * and due documents go to a worker thread for linting. The worker queues its result back through
 * the same EventQueue, and a result whose generation no longer matches is dropped. The loop wakes
 * at the earliest due time or parent check, and leaves on `exit`, end of input, a failed write or
 * a vanished editor process.
 */
#include "server/language_server.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "formats/json_reader.hpp"
#include "policy/calendar_date.hpp"
#include "server/change_merge.hpp"
#include "server/completion.hpp"
#include "server/document_actions.hpp"
#include "server/document_lint.hpp"
#include "server/formatting.hpp"
#include "server/latest_job_worker.hpp"
#include "server/navigation.hpp"
#include "server/text_document.hpp"
#include "support/paths.hpp"
#include "support/teardown.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

using json = JsonValue;
using Clock = std::chrono::steady_clock;

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
// -32002 and -32803 are the codes the Language Server Protocol defines for "server not
// initialized" and "request failed"; the others are the plain JSON-RPC codes.
constexpr int kRequestFailed = -32803;

// TextDocumentSyncKind.Incremental: the client may send ranges or whole texts.
constexpr int kIncrementalSync = 2;
// The names of the files whose change relints every document.
constexpr std::string_view kConfigName = "kilnar.toml";
constexpr std::string_view kMessagesName = "messages.yaml";
// Used both as the registration's id and as the prefix of the id of the request that registers it.
constexpr std::string_view kWatchRegistration = "kilnar-configuration-files";
// How often the editor process named in `initialize` is looked for.
constexpr std::chrono::seconds kParentCheck{2};

// Logs go to standard error, apart from the protocol's output descriptor. The write's result is
// dropped because a failed log line has nowhere to be reported.
void log_line(std::string_view text) {
    const std::string line = fmt::format("kilnar server: {}\n", text);
    static_cast<void>(::write(STDERR_FILENO, line.data(), line.size()));
}

// The input, read until it ends or `stop` is written to.
class DescriptorSource {
public:
    // If the pipe cannot be made, both ends stay -1. read then watches the input alone, and stop
    // does nothing, so only the input's end can release a blocked reader.
    explicit DescriptorSource(int input) : input_(input) {
        if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    }
    ~DescriptorSource() {
        for (const int end : stop_) {
            if (end >= 0) ::close(end);
        }
    }
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;

    // Blocks with no timeout. It returns -1 once stop was called or poll fails with anything but
    // EINTR, 0 at end of input as read(2) does, and otherwise the bytes read. EINTR and EAGAIN are
    // retried.
    std::ptrdiff_t read(char* buffer, std::size_t size) {
        while (true) {
            pollfd watched[2] = {{input_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            const int ready = ::poll(watched, stop_[0] >= 0 ? 2 : 1, -1);
            if (ready < 0 && errno == EINTR) continue;
            // The stop end is checked before the input is read, so a stop wins even when input is
            // waiting too.
            if (ready < 0 || (watched[1].revents & POLLIN) != 0) return -1;
            const ssize_t got = ::read(input_, buffer, size);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return got;
        }
    }
    void stop() {
        // The byte is never read back, so the stop end stays readable and every later read returns
        // -1 at once.
        if (stop_[1] >= 0) static_cast<void>(::write(stop_[1], "x", 1));
    }

private:
    int input_;
    int stop_[2] = {-1, -1};
};

// A snapshot taken from an OpenDocument, so that the worker thread never touches the server's map.
// `generation` is compared again when the result comes back, to drop stale lints.
struct LintJob {
    std::string uri;
    std::uint64_t generation = 0;
    std::int64_t version = 0;
    DocumentSource source;
    PositionEncoding encoding = PositionEncoding::Utf16;
};

// `with_shellcheck` marks a second pass, so take_lint does not queue yet another.
struct LintDone {
    LintJob job;
    DocumentLint lint;
    bool with_shellcheck = false;
};

using Event = std::variant<Frame, LintDone>;

// The events for the loop: the client's messages, bounded, and finished
// lints. Past the bound the reader waits, so the pipe fills and the client
// waits too, instead of the memory growing without end; a didChange that
// finds the queue full is first folded into a didChange of the same
// document right before it, so that a burst of edits moves on. No message
// is ever dropped: the client syncs incrementally, and each edit counts.
class EventQueue {
public:
    // Each merge reads the merged message again: one past this size waits
    // like any other.
    static constexpr std::size_t kMaxMergedBytes = 256 * 1024;

    EventQueue(std::size_t max_frames, std::size_t max_bytes) : max_frames_(max_frames), max_bytes_(max_bytes) {}

    // Queues a client message, waiting for room; false when the queue was
    // closed meanwhile (the loop has left and reads nothing more).
    bool push_frame(Frame frame) {
        {
            std::unique_lock lock(mutex_);
            // Folding is tried only when the queue is full. When it succeeds, the frame's edits
            // travel inside the earlier message and nothing waits.
            if (full(frame) && merge_into_last_frame(frame)) return true;
            // Waits until pop frees room or close is called. The predicate is checked again after
            // each wakeup, so a spurious wakeup just waits again.
            room_.wait(lock, [&] { return closed_ || !full(frame); });
            if (closed_) return false;
            ++frames_;
            bytes_ += frame.content.size();
            events_.push_back(std::move(frame));
        }
        ready_.notify_one();
        return true;
    }
    // Finished lints are neither counted nor bounded: the worker must never block on a full queue,
    // or a reader waiting for room and a loop waiting for the lint could stall each other.
    void push(LintDone done) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(done));
        }
        ready_.notify_one();
    }
    // The next event, or none when `deadline` passed first.
    std::optional<Event> pop(std::optional<Clock::time_point> deadline) {
        std::unique_lock lock(mutex_);
        const auto has_event = [&] { return !events_.empty(); };
        if (deadline) {
            if (!ready_.wait_until(lock, *deadline, has_event)) return std::nullopt;
        } else {
            ready_.wait(lock, has_event);
        }
        Event event = std::move(events_.front());
        events_.pop_front();
        // Only a popped frame frees room, so only then is a waiting reader woken. The lock is
        // released first so the woken reader can take it.
        if (const auto* frame = std::get_if<Frame>(&event)) {
            --frames_;
            bytes_ -= frame->content.size();
            lock.unlock();
            room_.notify_one();
        }
        return event;
    }
    // Lets a waiting reader go: nothing is taken any more.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        room_.notify_all();
    }

private:
    // An empty queue takes any one frame, so that a message of the largest
    // size still gets through.
    bool full(const Frame& frame) const {
        // With max_bytes 1000 and 900 bytes queued, a 200-byte frame is full and waits. With
        // nothing queued, even a 5000-byte frame goes in, so an oversized message can never wait
        // forever.
        return frames_ > 0 && (frames_ >= max_frames_ || bytes_ + frame.content.size() > max_bytes_);
    }

    bool merge_into_last_frame(const Frame& frame) {
        // Refused when the bytes bound is what makes the queue full, so folding only relieves a
        // queue that is full by frame count.
        if (frame.status != FrameStatus::Message || bytes_ + frame.content.size() > max_bytes_) return false;
        // Finished lints between are passed over: their order with the
        // client's messages does not matter.
        for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
            // Only the newest queued frame is a candidate. If it is not a message, or the two
            // together would pass kMaxMergedBytes, the new frame waits instead of looking further
            // back.
            auto* last = std::get_if<Frame>(&*it);
            if (last == nullptr) continue;
            if (last->status != FrameStatus::Message || last->content.size() + frame.content.size() > kMaxMergedBytes) {
                return false;
            }
            // No result when the two messages cannot be folded into one; the frame then waits like
            // any other.
            std::optional<std::string> merged = merged_did_change(last->content, frame.content);
            if (!merged) return false;
            // One message replaces another, so `frames_` stays the same and only the byte count
            // follows the new size.
            bytes_ = bytes_ - last->content.size() + merged->size();
            last->content = std::move(*merged);
            return true;
        }
        return false;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Event> events_;
    std::size_t frames_ = 0;  // the client's messages among `events_`
    std::size_t bytes_ = 0;   // their bodies' size
    std::size_t max_frames_;
    std::size_t max_bytes_;
    // Set once by close and never cleared. After that, push_frame returns false instead of
    // waiting.
    bool closed_ = false;
};

// Owned by the loop thread alone. The worker threads see only copies taken into a LintJob.
struct OpenDocument {
    TextDocument document;
    std::optional<std::string> path;
    // Bumped by every change and every relint: a lint of an older one is stale.
    std::uint64_t generation = 0;
    // Empty when no lint is pending, and also while the document is out of step, so that
    // submit_due_lints skips it.
    std::optional<Clock::time_point> due;  // when it is to be linted
    json published = json::array();        // the diagnostics last sent
    SuppressionPolicy suppression;
    // An edit was refused: the editor's text and this one differ, so it is
    // not linted until the editor sends its whole text again.
    bool out_of_step = false;
    // The outline of `document` as of `outline_generation`, made when asked.
    std::shared_ptr<const DockerfileOutline> outline;
    // outline_of rebuilds the outline when this differs from `generation`. Any change or relint
    // therefore throws the cached outline away.
    std::uint64_t outline_generation = 0;
};

// A malformed request is answered with this, a valid one whose parameters
// are wrong with kInvalidParams.
struct RequestError {
    int code = kInvalidParams;
    std::string message;
};

// Returns a reference to one static null value when `object` is not an object or lacks `key`.
// Calls can therefore be chained, as in member(member(p, "a"), "b"), with no checks in between.
const json& member(const json& object, std::string_view key) {
    static const json missing;
    if (!object.is_object()) return missing;
    const auto it = object.find(key);
    return it == object.end() ? missing : *it;
}

// An explicit null counts as missing.
const json& required(const json& object, std::string_view key) {
    const json& value = member(object, key);
    if (value.is_null()) throw RequestError{kInvalidParams, fmt::format("missing '{}'", key)};
    return value;
}

std::string required_string(const json& object, std::string_view key) {
    const json& value = required(object, key);
    if (!value.is_string()) throw RequestError{kInvalidParams, fmt::format("'{}' is not a string", key)};
    return value.get<std::string>();
}

// Both members must be unsigned integers, so a negative or fractional line or character is refused
// as invalid params.
TextPosition required_position(const json& object, std::string_view key) {
    const json& value = required(object, key);
    const json& line = member(value, "line");
    const json& character = member(value, "character");
    if (!line.is_number_unsigned() || !character.is_number_unsigned()) {
        throw RequestError{kInvalidParams, fmt::format("'{}' is not a position", key)};
    }
    return {line.get<std::uint64_t>(), character.get<std::uint64_t>()};
}

// A missing or non-integer version becomes 0.
std::int64_t version_of(const json& document) {
    const json& version = member(document, "version");
    return version.is_number_integer() ? version.get<std::int64_t>() : 0;
}

bool has_string(const json& list, std::string_view wanted) {
    if (!list.is_array()) return false;
    for (const json& item : list) {
        if (item.is_string() && item.get<std::string>() == wanted) return true;
    }
    return false;
}

class LanguageServer {
public:
    // Both workers run run_lint on their own threads and capture `this`. That is why they are
    // declared last: they are destroyed first.
    LanguageServer(const RunRequest& request, int input, int output, const ServerOptions& options)
        : request_(request),
          output_(output),
          options_(options),
          source_(input),
          lints_([this](LintJob& job) { run_lint(job, false); }),
          shellcheck_passes_([this](LintJob& job) { run_lint(job, true); }) {}

    int serve() {
        // Reads frames until the input ends or the queue is closed. A frame reporting the end is
        // still queued, so that the loop learns of it.
        std::thread reader([this] {
            MessageReader messages([this](char* buffer, std::size_t size) { return source_.read(buffer, size); },
                                   options_.limits);
            while (true) {
                Frame frame = messages.next();
                const bool ended = frame.status == FrameStatus::End;
                if (!events_.push_frame(std::move(frame)) || ended) return;
            }
        });
        while (!leaving_) {
            // With no due document and no parent to check, next_wake is empty and pop waits for
            // the next event.
            std::optional<Event> event = events_.pop(next_wake());
            if (event) {
                if (auto* frame = std::get_if<Frame>(&*event)) take_frame(*frame);
                else take_lint(std::get<LintDone>(*event));
            }
            // Runs after every event and every timeout, so a debounced document is submitted as
            // soon as its due time has passed.
            submit_due_lints();
            check_parent();
        }
        // The order matters. close releases a reader waiting for room, stop releases one blocked
        // in poll, and only then can join return.
        events_.close();
        source_.stop();
        reader.join();
        if (options_.end_children_on_exit) stop_child_processes();
        // The exit code is 0 only if `shutdown` came before leaving, as the protocol asks; an
        // `exit` without it gives 1.
        return shut_down_ ? 0 : 1;
    }

private:
    // --- output --------------------------------------------------------------

    void send(const json& message) {
        if (output_failed_) return;
        // Strings that are not valid UTF-8 are replaced in the output rather than making the dump
        // throw.
        const std::string framed = frame_message(message.dump(-1, ' ', false, json::error_handler_t::replace));
        std::size_t written = 0;
        while (written < framed.size()) {
            const ssize_t n = ::write(output_, framed.data() + written, framed.size() - written);
            if (n < 0 && errno == EINTR) continue;
            // A write of zero bytes is treated as a failure too, so the loop cannot spin on it.
            if (n <= 0) {
                // The client is gone: nothing can be answered any more.
                output_failed_ = true;
                leaving_ = true;
                return;
            }
            written += static_cast<std::size_t>(n);
        }
    }

    void respond(const json& id, json result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }

    void respond_error(const json& id, int code, std::string_view message) {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }

    void notify(std::string_view method, json params) {
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }

    // --- messages ------------------------------------------------------------

    void take_frame(const Frame& frame) {
        switch (frame.status) {
            case FrameStatus::End:
                // The client went away without `exit`.
                leaving_ = true;
                return;
            // A malformed frame carries no id that could be answered, so it is only logged.
            case FrameStatus::Malformed: log_line(fmt::format("skipped {}", frame.problem)); return;
            case FrameStatus::TooLarge:
                log_line(fmt::format("dropped {}", frame.problem));
                // Answered with a null id because the oversized body was never parsed.
                respond_error(nullptr, kInvalidRequest, "Message too large");
                return;
            case FrameStatus::Message: break;
        }
        Result<json> parsed = parse_json(frame.content);
        if (!parsed) {
            refuse_unparsed(frame.content);
            return;
        }
        json message = std::move(*parsed);
        if (!message.is_object()) {
            respond_error(nullptr, kInvalidRequest, "Invalid request: not a JSON object");
            return;
        }
        const json& method = member(message, "method");
        const json& id = member(message, "id");
        // An explicit `"id": null` counts as present. It then fails the type check and is answered
        // as an invalid request.
        const bool has_id = message.contains("id");
        if (has_id && !id.is_string() && !id.is_number_integer()) {
            respond_error(nullptr, kInvalidRequest, "Invalid request: the id is neither a number nor a string");
            return;
        }
        if (!method.is_string()) {
            // A response to one of our own requests carries no method.
            if (has_id && (message.contains("result") || message.contains("error"))) return;
            respond_error(has_id ? id : json(nullptr), kInvalidRequest, "Invalid request: no method");
            return;
        }
        const std::string name = method.get<std::string>();
        const json& params = member(message, "params");
        if (has_id) take_request(id, name, params);
        else take_notification(name, params);
    }

    // A message that is no JSON. One that only its text spoils (invalid
    // UTF-8, half a surrogate pair) is answered with its id when it had
    // one, and a refused edit puts its document out of step.
    void refuse_unparsed(const std::string& content) {
        // The message's text is repaired and parsed again, only to find its id and method. Its
        // edit is never applied.
        Result<json> repaired = parse_json(repaired_message_text(content));
        if (!repaired || !repaired->is_object()) {
            respond_error(nullptr, kParseError, "Parse error: the message is not JSON");
            return;
        }
        const json& id = member(*repaired, "id");
        respond_error(id.is_string() || id.is_number_integer() ? id : json(nullptr), kParseError,
                      "Parse error: the message is not valid Unicode text");
        const json& method = member(*repaired, "method");
        // Only a didChange of a document already open after `initialize` puts that document out of
        // step.
        if (!initialized_ || !method.is_string() || method.get<std::string>() != "textDocument/didChange") return;
        const json& uri = member(member(member(*repaired, "params"), "textDocument"), "uri");
        if (!uri.is_string()) return;
        const auto it = documents_.find(uri.get<std::string>());
        // A document already out of step is left as is, so the warning is shown once until the
        // whole text comes back.
        if (it == documents_.end() || it->second.out_of_step) return;
        OpenDocument& open = it->second;
        open.out_of_step = true;
        open.due.reset();
        // The new generation makes any lint in flight stale. The emptied `published` and the empty
        // diagnostics sent here keep old findings from pointing at text that may have moved.
        open.generation = ++generations_;
        open.published = json::array();
        notify("textDocument/publishDiagnostics", {{"uri", it->first}, {"diagnostics", json::array()}});
        // Type 1 is the protocol's error message type.
        notify("window/showMessage",
               {{"type", 1},
                {"message",
                 "kilnar: an edit was not valid Unicode text and was refused; close and reopen the "
                 "document to lint it again"}});
    }

    void take_request(const json& id, const std::string& method, const json& params) {
        // This is checked before the shutdown check, so a request before `initialize` gets
        // kServerNotInitialized even after a `shutdown`.
        if (!initialized_ && method != "initialize") {
            respond_error(id, kServerNotInitialized, "The server is not initialized");
            return;
        }
        if (shut_down_) {
            respond_error(id, kInvalidRequest, "The server is shut down");
            return;
        }
        try {
            if (method == "initialize") respond(id, initialize(params));
            else if (method == "shutdown") {
                shut_down_ = true;
                respond(id, nullptr);
            } else if (method == "textDocument/hover") respond(id, hover(params));
            else if (method == "textDocument/codeAction") respond(id, code_actions(params));
            else if (auto answer = editing_request(method, params)) respond(id, std::move(*answer));
            else respond_error(id, kMethodNotFound, fmt::format("Unknown method '{}'", method));
        } catch (const RequestError& error) {
            respond_error(id, error.code, error.message);
        } catch (const json::exception& error) {
            respond_error(id, kInvalidParams, error.what());
        } catch (const std::exception& error) {
            respond_error(id, kInternalError, error.what());
        }
    }

    void take_notification(const std::string& method, const json& params) {
        // `exit` is honoured in any state, even before `initialize`.
        if (method == "exit") {
            leaving_ = true;
            return;
        }
        // Before `initialize` every notification but `exit` is dropped;
        // after `shutdown` nothing more is done.
        if (!initialized_ || shut_down_) return;
        try {
            if (method == "initialized") register_watchers();
            else if (method == "textDocument/didOpen") did_open(params);
            else if (method == "textDocument/didChange") did_change(params);
            else if (method == "textDocument/didClose") did_close(params);
            else if (method == "textDocument/didSave") did_save(params);
            else if (method == "workspace/didChangeWatchedFiles") relint_all();
            // Other notifications, `$/cancelRequest` among them (every
            // request is answered at once), need nothing.
        } catch (const RequestError& error) {
            log_line(fmt::format("ignored {}: {}", method, error.message));
        } catch (const json::exception& error) {
            log_line(fmt::format("ignored {}: {}", method, error.what()));
        }
    }

    // --- lifecycle -----------------------------------------------------------

    json initialize(const json& params) {
        // A second `initialize` is refused before any setting is changed.
        if (initialized_) throw RequestError{kInvalidRequest, "initialize was sent twice"};
        const json& capabilities = member(params, "capabilities");
        // UTF-8 positions are used only when the client lists them. Otherwise encoding_ keeps
        // UTF-16, the protocol's default.
        if (has_string(member(member(capabilities, "general"), "positionEncodings"), "utf-8")) {
            encoding_ = PositionEncoding::Utf8;
        }
        const json& watched = member(member(capabilities, "workspace"), "didChangeWatchedFiles");
        can_watch_ = member(watched, "dynamicRegistration").is_boolean() &&
                     member(watched, "dynamicRegistration").get<bool>();
        const json& hover_formats = member(member(member(capabilities, "textDocument"), "hover"), "contentFormat");
        // A client that lists no formats gets Markdown; one that lists some gets it only when
        // "markdown" is among them.
        markdown_hover_ = !hover_formats.is_array() || has_string(hover_formats, "markdown");
        const json& snippet_support = member(
            member(member(member(capabilities, "textDocument"), "completion"), "completionItem"), "snippetSupport");
        snippets_ = snippet_support.is_boolean() && snippet_support.get<bool>();
        read_workspace_folders(params);
        const json& process = member(params, "processId");
        // The range check keeps the cast to pid_t from wrapping. Zero and negative values are
        // refused because kill treats them as process groups.
        if (process.is_number_integer() && process.get<std::int64_t>() > 0 &&
            process.get<std::int64_t>() <= std::numeric_limits<pid_t>::max()) {
            parent_ = static_cast<pid_t>(process.get<std::int64_t>());
            next_parent_check_ = Clock::now() + kParentCheck;
        }
        initialized_ = true;
        return {{"capabilities",
                 {{"positionEncoding", position_encoding_name(encoding_)},
                  {"textDocumentSync",
                   {{"openClose", true}, {"change", kIncrementalSync}, {"save", {{"includeText", false}}}}},
                  {"hoverProvider", true},
                  {"completionProvider", {{"triggerCharacters", json::array({"$", "{", "-", "="})}}},
                  {"documentSymbolProvider", true},
                  {"foldingRangeProvider", true},
                  {"definitionProvider", true},
                  {"referencesProvider", true},
                  {"documentHighlightProvider", true},
                  {"renameProvider", {{"prepareProvider", true}}},
                  {"documentFormattingProvider", true},
                  {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}}}},
                {"serverInfo", {{"name", "kilnar"}, {"version", KILNAR_VERSION}}}};
    }

    // `rootUri` is used only when no workspace folder gave a file path.
    void read_workspace_folders(const json& params) {
        const json& folders = member(params, "workspaceFolders");
        if (folders.is_array()) {
            for (const json& folder : folders) {
                const json& uri = member(folder, "uri");
                if (!uri.is_string()) continue;
                if (auto path = file_uri_path(uri.get<std::string>())) workspace_folders_.push_back(*path);
            }
        }
        const json& root = member(params, "rootUri");
        if (workspace_folders_.empty() && root.is_string()) {
            if (auto path = file_uri_path(root.get<std::string>())) workspace_folders_.push_back(*path);
        }
    }

    void register_watchers() {
        if (!can_watch_) return;
        // The build-context ignore files change findings too.
        const json watchers = json::array({{{"globPattern", fmt::format("**/{}", kConfigName)}},
                                           {{"globPattern", fmt::format("**/.kilnar/{}", kMessagesName)}},
                                           {{"globPattern", "**/.dockerignore"}},
                                           {{"globPattern", "**/*.dockerignore"}},
                                           {{"globPattern", "**/.containerignore"}}});
        // Each call gets a new request id, for example "kilnar-configuration-files-1", from
        // requests_sent_. The answer is passed over in take_frame.
        send({{"jsonrpc", "2.0"},
              {"id", fmt::format("{}-{}", kWatchRegistration, ++requests_sent_)},
              {"method", "client/registerCapability"},
              {"params",
               {{"registrations", json::array({{{"id", kWatchRegistration},
                                                {"method", "workspace/didChangeWatchedFiles"},
                                                {"registerOptions", {{"watchers", watchers}}}}})}}}});
    }

    // --- documents -----------------------------------------------------------

    void did_open(const json& params) {
        const json& item = required(params, "textDocument");
        const std::string uri = required_string(item, "uri");
        std::optional<std::string> path = file_uri_path(uri);
        const json& language = member(item, "languageId");
        // A document that is not lintable is not stored, so later requests on it get the empty
        // answers of a document that is not open.
        if (!is_lintable_document(path, language.is_string() ? language.get<std::string>() : std::string())) return;
        // `due` is now, so the next pass of the loop submits the first lint without debounce.
        OpenDocument opened{.document = TextDocument(required_string(item, "text"), version_of(item)),
                            .path = std::move(path),
                            .generation = ++generations_,
                            .due = Clock::now(),
                            .published = json::array(),
                            .suppression = {},
                            .out_of_step = false,
                            .outline = nullptr,
                            .outline_generation = 0};
        // Reopening a URI replaces the old entry entirely, including its out-of-step state.
        documents_.insert_or_assign(uri, std::move(opened));
    }

    void did_change(const json& params) {
        const json& item = required(params, "textDocument");
        const auto it = documents_.find(required_string(item, "uri"));
        // Changes to documents that were never stored are ignored.
        if (it == documents_.end()) return;
        OpenDocument& open = it->second;
        const json& changes = required(params, "contentChanges");
        if (!changes.is_array()) throw RequestError{kInvalidParams, "'contentChanges' is not a list"};
        for (const json& change : changes) {
            std::string text = required_string(change, "text");
            const bool ranged = member(change, "range").is_object();
            // Out of step, only the whole text brings the document back.
            if (open.out_of_step && ranged) continue;
            if (ranged) {
                const json& range = change["range"];
                open.document.edit({required_position(range, "start"), required_position(range, "end")}, text,
                                   encoding_);
            } else {
                open.document.replace(std::move(text));
                open.out_of_step = false;
            }
        }
        // The version and generation move even when every change was skipped, so a lint in flight
        // is still dropped. Only a document in step is scheduled, `debounce` after the last
        // change.
        open.document.set_version(version_of(item));
        open.generation = ++generations_;
        if (!open.out_of_step) open.due = Clock::now() + options_.debounce;
    }

    void did_close(const json& params) {
        const std::string uri = required_string(required(params, "textDocument"), "uri");
        // Closing an unknown URI does nothing, not even clearing diagnostics.
        if (documents_.erase(uri) == 0) return;
        // Pending jobs of both workers are cancelled; a result that arrives anyway is dropped in
        // take_lint.
        lints_.cancel(uri);
        shellcheck_passes_.cancel(uri);
        notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
        release_memory();
    }

    // Freed memory goes back to the system, not only to the allocator's
    // pools (a closed large document would otherwise keep it all).
    static void release_memory() { ::malloc_trim(0); }

    // A client without file watching (Neovim 0.7) sends no change of a file
    // it has not attached the server to, such as the configuration: any
    // save relints, so that what changed on disk is read again.
    void did_save(const json& params) {
        // The URI is read only so that a malformed notification is logged and ignored.
        static_cast<void>(required_string(required(params, "textDocument"), "uri"));
        relint_all();
    }

    void relint_all() {
        // contexts_ is told to forget before the relint, so the lints started here do not reuse
        // what it held before the change.
        contexts_.forget();
        const Clock::time_point now = Clock::now();
        for (auto& [uri, open] : documents_) {
            // Out-of-step documents are skipped; they wait for their whole text.
            if (open.out_of_step) continue;
            open.generation = ++generations_;
            open.due = now;
        }
    }

    // --- hover and code actions ----------------------------------------------

    OpenDocument* document_of(const json& params) {
        const auto it = documents_.find(required_string(required(params, "textDocument"), "uri"));
        return it == documents_.end() ? nullptr : &it->second;
    }

    json hover(const json& params) {
        const TextPosition position = required_position(params, "position");
        OpenDocument* open = document_of(params);
        if (open == nullptr) return nullptr;
        // A finding under the cursor wins over the keyword's help.
        json found = rule_hover(open->published, position, markdown_hover_);
        if (!found.is_null()) return found;
        return keyword_hover(outline_of(*open), editor_text(*open), position, markdown_hover_);
    }

    // --- editing features ----------------------------------------------------

    const DockerfileOutline& outline_of(OpenDocument& open) {
        // The cached outline is shared and immutable. It is rebuilt only when the generation moved
        // since it was made.
        if (!open.outline || open.outline_generation != open.generation) {
            const EditorText text = editor_text(open);
            open.outline = std::make_shared<const DockerfileOutline>(text.parsed());
            open.outline_generation = open.generation;
        }
        return *open.outline;
    }

    EditorText editor_text(const OpenDocument& open) const {
        return EditorText(open.document.text(), open.document.lines(), encoding_);
    }

    // The answer to an editing request; none for a method that is none.
    std::optional<json> editing_request(const std::string& method, const json& params) {
        static const std::set<std::string, std::less<>> methods = {
            "textDocument/completion",    "textDocument/documentSymbol", "textDocument/foldingRange",
            "textDocument/definition",    "textDocument/references",     "textDocument/documentHighlight",
            "textDocument/prepareRename", "textDocument/rename",         "textDocument/formatting"};
        if (!methods.contains(method)) return std::nullopt;
        const std::string uri = required_string(required(params, "textDocument"), "uri");
        OpenDocument* open = document_of(params);
        // These methods answer an unopened document with an empty array, the others with null.
        const bool lists = method == "textDocument/completion" || method == "textDocument/documentSymbol" ||
                           method == "textDocument/foldingRange" || method == "textDocument/references" ||
                           method == "textDocument/documentHighlight" || method == "textDocument/formatting";
        if (open == nullptr) return lists ? json::array() : json(nullptr);
        const DockerfileOutline& outline = outline_of(*open);
        const EditorText text = editor_text(*open);
        if (method == "textDocument/documentSymbol") return document_symbols(outline, text);
        if (method == "textDocument/foldingRange") return folding_ranges(outline, text);
        if (method == "textDocument/formatting") {
            // A refused edit left the text behind the editor's: edits would land wrong.
            if (open->out_of_step) return json::array();
            return formatting_edits(outline, text);
        }
        // The position is read only after the methods that need none have returned, so those never
        // fail for lack of it.
        const TextPosition position = required_position(params, "position");
        if (method == "textDocument/completion") return completion_items(outline, text, position, snippets_);
        if (method == "textDocument/definition") return definition(outline, text, uri, position);
        if (method == "textDocument/references") {
            const json& declaration = member(member(params, "context"), "includeDeclaration");
            return references(outline, text, uri, position, declaration.is_boolean() && declaration.get<bool>());
        }
        if (method == "textDocument/documentHighlight") return document_highlights(outline, text, position);
        // Only prepareRename and rename reach this point. A refusal reason is turned into a
        // request-failed error.
        const RenameTarget target = rename_target(outline, text, position);
        if (const auto* why = std::get_if<std::string>(&target)) throw RequestError{kRequestFailed, *why};
        const Occurrence& occurrence = *std::get<const Occurrence*>(target);
        if (method == "textDocument/prepareRename") return prepare_rename_result(occurrence, text);
        auto edit = rename_edit(outline, text, uri, occurrence, required_string(params, "newName"));
        if (const auto* why = std::get_if<std::string>(&edit)) throw RequestError{kRequestFailed, *why};
        return std::get<json>(std::move(edit));
    }

    json code_actions(const json& params) {
        // `context` must be present, but its `diagnostics` may be missing.
        const json& diagnostics = member(required(params, "context"), "diagnostics");
        const OpenDocument* open = document_of(params);
        if (open == nullptr) return json::array();
        const std::string uri = required_string(required(params, "textDocument"), "uri");
        return suppression_actions(uri, open->document.text(), encoding_, diagnostics, open->published,
                                   open->suppression, today_utc());
    }

    // --- linting -------------------------------------------------------------

    // The workspace folder that holds `path` (the deepest), else its own folder.
    std::string run_directory(const std::optional<std::string>& path) const {
        // Without a file path: the first workspace folder, else the current directory, else the
        // root directory.
        if (!path) {
            if (!workspace_folders_.empty()) return workspace_folders_.front();
            const CurrentDir cwd = current_dir();
            return cwd ? cwd->native() : std::string("/");
        }
        std::string chosen;
        for (const std::string& folder : workspace_folders_) {
            // The longest matching folder is the deepest. With folders /w and /w/sub and the path
            // /w/sub/Dockerfile, /w/sub is chosen.
            if (relative_path_text(*path, folder) && folder.size() > chosen.size()) chosen = folder;
        }
        // A file outside every folder runs from its own directory.
        return chosen.empty() ? std::filesystem::path(*path).parent_path().native() : chosen;
    }

    std::optional<Clock::time_point> next_wake() const {
        // The earliest of the next parent check and every due time. Empty when there is neither.
        std::optional<Clock::time_point> first = parent_ ? std::optional(next_parent_check_) : std::nullopt;
        for (const auto& [uri, open] : documents_) {
            if (open.due && (!first || *open.due < *first)) first = open.due;
        }
        return first;
    }

    // The editor that started the server is gone: nobody will end it.
    void check_parent() {
        if (!parent_ || Clock::now() < next_parent_check_) return;
        next_parent_check_ = Clock::now() + kParentCheck;
        // Signal 0 only probes the process. Only ESRCH means it is gone; EPERM still means it
        // exists.
        if (::kill(*parent_, 0) != 0 && errno == ESRCH) {
            log_line("the editor process is gone; leaving");
            leaving_ = true;
        }
    }

    void submit_due_lints() {
        const Clock::time_point now = Clock::now();
        for (auto& [uri, open] : documents_) {
            if (!open.due || *open.due > now) continue;
            open.due.reset();
            const std::string run_from = run_directory(open.path);
            // In the workspace only when the run directory is one of the folders themselves, that
            // is, when some folder holds the file.
            const bool in_workspace = open.path && std::find(workspace_folders_.begin(), workspace_folders_.end(),
                                                             run_from) != workspace_folders_.end();
            // The job takes a copy of the text, so later edits on the loop thread cannot race with
            // the lint.
            LintJob job{uri, open.generation, open.document.version(),
                        DocumentSource{open.document.text(), open.path, run_from, in_workspace}, encoding_};
            lints_.submit(uri, std::move(job));
        }
    }

    // On a worker thread: nothing here touches the server's state.
    // The first lint has the ShellCheck findings already at hand; a second,
    // when some were not, asks ShellCheck.
    void run_lint(LintJob& job, bool with_shellcheck) {
        // Each worker uses its own ShellcheckMemory, so neither member is shared between threads.
        DocumentLint lint = lint_document(request_, job.source, job.encoding,
                                          with_shellcheck ? &shellcheck_memory_ : &recalled_shellcheck_, &contexts_);
        events_.push(LintDone{std::move(job), std::move(lint), with_shellcheck});
    }

    void take_lint(LintDone& done) {
        const auto it = documents_.find(done.job.uri);
        // Changed or closed since: a newer lint is on its way, or none is wanted.
        if (it == documents_.end() || it->second.generation != done.job.generation || shut_down_) {
            // A closed document's result is the last large allocation it held, so memory is handed
            // back here too.
            if (it == documents_.end()) release_memory();
            return;
        }
        OpenDocument& open = it->second;
        // Kept for hover and code actions, which read the findings last published.
        open.published = done.lint.diagnostics;
        open.suppression = done.lint.suppression;
        notify("textDocument/publishDiagnostics",
               {{"uri", done.job.uri}, {"version", done.job.version}, {"diagnostics", done.lint.diagnostics}});
        // The second pass keeps the same job and generation. If the document changes meanwhile,
        // its result is dropped too.
        if (!done.with_shellcheck && done.lint.shellcheck_pending) {
            const std::string uri = done.job.uri;
            shellcheck_passes_.submit(uri, std::move(done.job));
        }
    }

    // Only a reference is kept: the caller's request must outlive the server.
    const RunRequest& request_;
    int output_;
    ServerOptions options_;
    DescriptorSource source_;
    // Declared after options_, which must already be constructed because this initializer reads
    // it.
    EventQueue events_{options_.queued_messages, options_.queued_bytes};
    bool initialized_ = false;
    bool shut_down_ = false;
    bool leaving_ = false;
    bool output_failed_ = false;
    bool can_watch_ = false;
    bool markdown_hover_ = true;
    bool snippets_ = false;
    PositionEncoding encoding_ = PositionEncoding::Utf16;
    std::vector<std::string> workspace_folders_;
    std::map<std::string, OpenDocument> documents_;
    std::uint64_t generations_ = 0;
    std::uint64_t requests_sent_ = 0;
    std::optional<pid_t> parent_;  // the editor's process, when it named one
    Clock::time_point next_parent_check_;
    ShellcheckMemory shellcheck_memory_;          // the ShellCheck worker's alone
    // The lint worker's memory is passed to lint_document when the ShellCheck pass is not run.
    ShellcheckMemory recalled_shellcheck_{true};  // the lint worker's alone
    BuildContexts contexts_;
    // Last: their threads stop before the members they use go.
    LatestJobWorker<std::string, LintJob> lints_;
    LatestJobWorker<std::string, LintJob> shellcheck_passes_;
};

}  // namespace

int run_language_server(const RunRequest& request, int input, int output, const ServerOptions& options) {
    // A client that closes its end makes a write fail, not end the process.
    ::signal(SIGPIPE, SIG_IGN);
    // serve blocks until the loop leaves and the reader thread has joined; its result is the
    // process's exit code.
    LanguageServer server(request, input, output, options);
    return server.serve();
}

}  // namespace kilnar
