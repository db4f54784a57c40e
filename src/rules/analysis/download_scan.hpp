#pragma once
// Whether a shell script fetches code from the network and runs it unchecked.
// Three shapes count: a download piped into an interpreter (`curl URL | sh`),
// a download substituted into a shell's -c argument, and PowerShell's
// download-and-invoke idiom; and a file written by curl, wget or scurl that
// the script later runs with no SHA-256 check before it.
//
// Offsets are byte offsets into the text that was passed in.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/byte_range.hpp"
#include "support/regex.hpp"

namespace kilnar {

// One file written by a downloader command.
struct DownloadOutput {
    std::string path;       // where the download is stored; may be empty
    std::size_t start = 0;  // the downloader word (`curl`, `/usr/bin/wget`)
    std::size_t end = 0;

    friend bool operator==(const DownloadOutput&, const DownloadOutput&) = default;
};

// The four patterns a downloader command is read with, compiled once.
struct DownloaderPatterns {
    Regex invocation;     // the downloader word (group "tool") and the rest of its line ("body")
    Regex output_option;  // -o/-O/--output/--output-document and its value ("path")
    Regex redirect;       // "> path"
    Regex url;            // the first http(s) URL

    static const DownloaderPatterns& get();
};

// Where "curl" and "wget" (any case; no character outside ASCII matches
// their letters) occur in a text, found in one pass. The scans below each
// need them: a caller that runs several on one text finds them once and
// hands them to each, which walks them with its own cursor.
class DownloaderNeedles {
public:
    explicit DownloaderNeedles(std::string_view text);
    // Whether the text holds either ("scurl" holds "curl"), whatever `next`
    // was asked since.
    bool any() const { return !positions_.empty(); }
    // Every position of either, in text order.
    const std::vector<std::size_t>& positions() const { return positions_; }
    // The last of either, npos when none.
    std::size_t last() const { return positions_.empty() ? std::string_view::npos : positions_.back(); }
    // The first of either at or after `from`, npos when none; for calls with
    // rising offsets.
    std::size_t next(std::size_t from) { return cursor_.next(from); }

    // A walk over the positions in text order, apart from any other.
    class Cursor {
    public:
        explicit Cursor(const std::vector<std::size_t>& positions) : positions_(&positions) {}
        // The first at or after `from`, npos when none; `from` never falls.
        std::size_t next(std::size_t from) {
            while (index_ < positions_->size() && (*positions_)[index_] < from) ++index_;
            return index_ < positions_->size() ? (*positions_)[index_] : std::string_view::npos;
        }

    private:
        const std::vector<std::size_t>* positions_;
        std::size_t index_ = 0;
    };
    Cursor cursor() const { return Cursor(positions_); }

    DownloaderNeedles(const DownloaderNeedles&) = delete;
    DownloaderNeedles& operator=(const DownloaderNeedles&) = delete;

private:
    std::vector<std::size_t> positions_;
    Cursor cursor_{positions_};
};

// The file name of a path: quotes stripped from both ends, then the part after
// the last "/" or "\". Empty for "https://h/".
std::string_view download_file_name(std::string_view path);

// One range per download piped into an interpreter (from the downloader word
// to the interpreter word), per download substituted into a text that runs a
// shell with -c, and per PowerShell download-and-invoke (the iex word), sorted
// by start without repeats.
std::vector<ByteRange> remote_script_pipeline_ranges(std::string_view text);
std::vector<ByteRange> remote_script_pipeline_ranges(std::string_view text, const DownloaderNeedles& needles);

// The file each downloader command of the text writes, in text order: the
// value of an output option, else a redirect target, else (also for "-") the
// last component of the first URL.
std::vector<DownloadOutput> downloader_outputs(std::string_view text);
std::vector<DownloadOutput> downloader_outputs(std::string_view text, const DownloaderNeedles& needles);

// Where the text first runs the file named by `path` (its file name, compared
// ignoring case) through an interpreter or by its path; nothing for a path
// whose file name is empty.
std::optional<std::size_t> downloaded_script_executed(std::string_view text, std::string_view path);

// True when the text before `offset` names the path's file name and checks a
// SHA-256 sum ("sha256sum -c", "sha256sum --check" or "shasum -a 256"). A
// path with an empty file name is never verified.
bool has_checksum_verification(std::string_view text, std::string_view path, std::size_t offset);

// The same question for many downloads of one text: the checks are found once.
class ChecksumChecks {
public:
    explicit ChecksumChecks(std::string_view text);
    bool verify(std::string_view path, std::size_t offset) const;

private:
    std::string_view text_;
    std::size_t first_check_end_;  // where the earliest check ends; npos without one
};

// True when the text pipes a download into an interpreter, or runs a file it
// downloaded without a checksum check before the run.
bool downloads_and_executes(std::string_view text);

// `downloads_and_executes(run_script_text(run))`, computed once per RUN while
// a LintScope for its file is open: several checks ask it of one RUN.
bool run_downloads_and_executes(const Instruction& run);

}  // namespace kilnar
