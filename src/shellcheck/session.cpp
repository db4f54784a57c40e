#include "shellcheck/session.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "support/project_files.hpp"

namespace kilnar {

namespace {

// Scripts per batched call: enough to spread ShellCheck's start-up (tens of
// milliseconds) over many scripts, few enough that every worker gets
// several batches and a failing batch costs few single calls.
constexpr std::size_t kMinBatch = 4;
constexpr std::size_t kMaxBatch = 64;

std::string group_key(std::string_view shell, const std::vector<std::string>& exclude) {
    std::string key(shell);
    for (const std::string& code : exclude) {
        key += '\x01';
        key += code;
    }
    key += '\0';
    return key;
}

std::string script_key(std::string_view shell, const std::vector<std::string>& exclude, std::string_view script) {
    std::string key = group_key(shell, exclude);
    key += script;
    return key;
}

struct Batch {
    const ShellcheckRequest* first = nullptr;  // shell and exclusions of the batch
    std::vector<const ShellcheckRequest*> requests;
};

std::filesystem::path temporary_folder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

// ShellCheck's configuration files are a few lines.
constexpr std::size_t kMaxShellcheckConfigurationBytes = std::size_t{1} << 20;

}  // namespace

ShellcheckSession::ShellcheckSession(std::size_t workers, ShellcheckLimits limits, const ShellcheckResultCache* cache,
                                     bool recall_only)
    : workers_(workers != 0 ? workers : std::max(1u, std::thread::hardware_concurrency())),
      limits_(limits),
      cache_(cache),
      recall_only_(recall_only) {}

bool ShellcheckSession::take_left_out() { return left_out_.exchange(false); }

std::size_t ShellcheckSession::size() const {
    std::lock_guard lock(mutex_);
    return known_.size();
}

std::shared_ptr<const ScriptAnalysis> ShellcheckSession::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto entry = known_.find(key);
    return entry == known_.end() ? nullptr : entry->second;
}

void ShellcheckSession::remember(std::string key, ScriptAnalysis analysis) {
    auto shared = std::make_shared<const ScriptAnalysis>(std::move(analysis));
    std::lock_guard lock(mutex_);
    known_.try_emplace(std::move(key), std::move(shared));
}

void ShellcheckSession::store(std::string_view script, std::string_view shell, const std::vector<std::string>& exclude,
                              const std::vector<Diagnostic>& diagnostics) const {
    if (cache_ == nullptr) return;
    if (const auto key = cache_->key(shell, exclude, script)) cache_->store(*key, diagnostics);
}

bool ShellcheckSession::recall(const ShellcheckRequest& request) {
    std::string key = script_key(request.shell, request.exclude, request.script);
    return find(key) != nullptr || recall_stored(std::move(key), request.script, request.shell, request.exclude);
}

bool ShellcheckSession::recall_stored(std::string key, std::string_view script, std::string_view shell,
                                      const std::vector<std::string>& exclude) {
    if (cache_ == nullptr) return false;
    const auto stored_key = cache_->key(shell, exclude, script);
    if (!stored_key) return false;
    auto stored = cache_->find(*stored_key);
    if (!stored) return false;
    remember(std::move(key), std::move(*stored));
    return true;
}

std::shared_ptr<const ScriptAnalysis> ShellcheckSession::analyse(std::string_view script, std::string_view shell,
                                                                 const std::vector<std::string>& exclude) {
    std::string key = script_key(shell, exclude, script);
    if (auto known = find(key)) return known;
    if (recall_stored(key, script, shell, exclude)) return find(key);
    if (recall_only_) {
        left_out_ = true;
        return nullptr;
    }
    ScriptAnalysis analysis = analyse_script(script, shell, exclude, limits_);
    if (const auto* diagnostics = std::get_if<std::vector<Diagnostic>>(&analysis)) {
        store(script, shell, exclude, *diagnostics);
    }
    remember(key, std::move(analysis));
    return find(key);
}

namespace {

// The configuration a batch's folder gets so that ShellCheck checks its
// scripts as it checks one on standard input here: a copy of the file the
// working directory's search finds; none when there is none. Nothing
// (no batching) when the file cannot be copied, or when there is none but
// the temporary folder's search would find one.
std::optional<std::optional<std::string>> batch_configuration() {
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    if (const auto file = shellcheck_configuration_file(cwd)) {
        auto text = read_project_file(*file, project_boundary(*file), nullptr, kMaxShellcheckConfigurationBytes);
        if (!text) return std::nullopt;
        return std::optional<std::string>(std::move(*text));
    }
    if (!same_shellcheck_configuration(temporary_folder(), cwd)) return std::nullopt;
    return std::optional<std::string>();
}

}  // namespace

void ShellcheckSession::prefetch(const std::vector<ShellcheckRequest>& requests) {
    if (recall_only_) return;
    const std::optional<std::optional<std::string>> configuration = batch_configuration();
    if (!configuration) return;

    // Scripts not at hand, each once, grouped by shell and exclusions in order of appearance.
    std::map<std::string, std::size_t> group_of;
    std::vector<std::vector<const ShellcheckRequest*>> groups;
    std::unordered_map<std::string_view, bool> seen;
    std::vector<std::string> keys;
    keys.reserve(requests.size());
    for (const ShellcheckRequest& request : requests)
        keys.push_back(script_key(request.shell, request.exclude, request.script));
    std::size_t total = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!seen.emplace(keys[i], true).second || recall(requests[i])) continue;
        const auto [entry, added] =
            group_of.try_emplace(group_key(requests[i].shell, requests[i].exclude), groups.size());
        if (added) groups.emplace_back();
        groups[entry->second].push_back(&requests[i]);
        ++total;
    }
    if (total == 0) return;

    const std::size_t size = std::clamp<std::size_t>((total + workers_ * 3 - 1) / (workers_ * 3), kMinBatch, kMaxBatch);
    std::vector<Batch> batches;
    for (const auto& group : groups) {
        for (std::size_t start = 0; start < group.size(); start += size) {
            Batch batch;
            batch.first = group[start];
            batch.requests.assign(group.begin() + start, group.begin() + std::min(group.size(), start + size));
            batches.push_back(std::move(batch));
        }
    }

    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (std::size_t i = next++; i < batches.size(); i = next++) {
            const Batch& batch = batches[i];
            std::vector<std::string_view> scripts;
            for (const ShellcheckRequest* request : batch.requests) scripts.push_back(request->script);
            auto outcome = analyse_batch(scripts, batch.first->shell, batch.first->exclude, limits_, *configuration);
            if (auto* analyses = std::get_if<std::vector<std::vector<Diagnostic>>>(&outcome)) {
                for (std::size_t k = 0; k < scripts.size(); ++k) {
                    const ShellcheckRequest& request = *batch.requests[k];
                    store(request.script, request.shell, request.exclude, (*analyses)[k]);
                    remember(script_key(request.shell, request.exclude, request.script), std::move((*analyses)[k]));
                }
                continue;
            }
            const ShellcheckFailure& failure = std::get<ShellcheckFailure>(outcome);
            for (const ShellcheckRequest* request : batch.requests) {
                // Without a program every single call would fail the same
                // way, and a flood of output would come again. A batch out
                // of time may only have been slow as a whole (a loaded
                // runner): each script gets its own call and time.
                if (failure.kind == ShellcheckFailureKind::NotFound ||
                    failure.kind == ShellcheckFailureKind::LimitHit) {
                    remember(script_key(request->shell, request->exclude, request->script), failure);
                } else {
                    (void)analyse(request->script, request->shell, request->exclude);
                }
            }
        }
    };
    const std::size_t count = std::min(workers_, batches.size());
    std::vector<std::jthread> threads;
    threads.reserve(count > 0 ? count - 1 : 0);
    for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work);
    work();
}

}  // namespace kilnar
