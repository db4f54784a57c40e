/*
 * Looks up compiled help pages by identifier and renders them two ways: the full text without
 * example directive lines, and the first paragraph after the title joined onto one line. Both walk
 * the page line by line with for_each_line and test each line with is_example_directive.
 */
#include "rules/rule_help.hpp"

#include "support/text.hpp"

namespace kilnar {

namespace {

bool is_example_directive(std::string_view line) {
    const std::string_view trimmed = trim_ascii_white_space(line);
    // A directive is a whole trimmed line opening with "<!-- example" and closing with "-->", so
    // the example-file form matches too.
    return trimmed.starts_with("<!-- example") && trimmed.ends_with("-->");
}

// Calls `visit` with each line of `text`, without its line feed.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        visit(text.substr(0, feed));
        // A trailing feed leaves an empty view and ends the loop without visiting an empty last
        // line: "a\n" visits only "a".
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    }
}

}  // namespace

std::string_view rule_help_page(std::string_view id) {
    for (const RuleHelpPage& page : rule_help_pages()) {
        // A linear scan with exact comparison, so "df021" finds nothing.
        if (page.id == id) return page.text;
    }
    return {};
}

std::string rule_help_text(std::string_view page) {
    std::string text;
    text.reserve(page.size());
    // A directive between two blank lines takes one of them along.
    bool dropped_after_blank = false;
    // Starts true so a directive on the first line also drops the blank line after it.
    bool last_blank = true;
    for_each_line(page, [&](std::string_view line) {
        const bool blank = trim_ascii_white_space(line).empty();
        if (is_example_directive(line)) {
            // Records whether a blank preceded the directive and leaves last_blank unchanged, so
            // "A", "", directive, "", "B" keeps exactly one blank between A and B.
            dropped_after_blank = last_blank;
            return;
        }
        if (blank && dropped_after_blank) {
            dropped_after_blank = false;
            return;
        }
        dropped_after_blank = false;
        last_blank = blank;
        text += line;
        text += '\n';
    });
    while (text.ends_with("\n\n")) text.pop_back();
    return text;
}

std::string rule_help_summary(std::string_view page) {
    std::string summary;
    bool title_seen = false;
    bool done = false;
    for_each_line(page, [&](std::string_view line) {
        if (done) return;
        const std::string_view trimmed = trim_ascii_white_space(line);
        if (!title_seen) {
            // Every line up to and including the first "# " heading is skipped.
            title_seen = trimmed.starts_with("# ");
            return;
        }
        if (trimmed.empty() || is_example_directive(line)) {
            // A blank or directive before any summary text is skipped; after some text, it ends
            // the paragraph.
            done = !summary.empty();
            return;
        }
        // A heading ends the paragraph even when nothing was gathered, which leaves the summary
        // empty.
        if (trimmed.starts_with("#")) {
            done = true;
            return;
        }
        if (!summary.empty()) summary += ' ';
        summary += trimmed;
    });
    return summary;
}

}  // namespace kilnar
