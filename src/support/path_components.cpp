#include "support/path_components.hpp"

namespace kilnar {

namespace {

// Reads a path's components one by one, without copying: the root of an
// absolute path first, then its names.
class ComponentReader {
public:
    explicit ComponentReader(std::string_view path)
        : rest_(path), absolute_(!path.empty() && path.front() == '/'), root_pending_(absolute_) {}

    // The next component, or false at the end; `root` tells the root apart.
    bool next(std::string_view& component, bool& root) {
        root = root_pending_;
        if (root_pending_) {
            root_pending_ = false;
            component = "/";
            return true;
        }
        while (!rest_.empty()) {
            const std::size_t slash = rest_.find('/');
            const std::string_view piece = rest_.substr(0, slash);
            rest_ = slash == std::string_view::npos ? std::string_view() : rest_.substr(slash + 1);
            if (piece.empty()) continue;
            const bool keep = piece != "." || (first_ && !absolute_);
            first_ = false;
            if (keep) {
                component = piece;
                return true;
            }
        }
        return false;
    }

private:
    std::string_view rest_;
    bool absolute_;
    bool root_pending_;
    bool first_ = true;
};

// Reads `inner` past the components of `dir`: false when it lacks one of
// them; `any` tells whether `dir` has any.
bool read_past(ComponentReader& inner, std::string_view dir, bool& any) {
    ComponentReader outer(dir);
    std::string_view dir_component;
    std::string_view component;
    bool dir_root = false;
    bool root = false;
    while (outer.next(dir_component, dir_root)) {
        any = true;
        if (!inner.next(component, root) || root != dir_root || component != dir_component) return false;
    }
    return true;
}

// The root, then ".", then "..", then names.
int component_rank(std::string_view component, bool root) {
    if (root) return 0;
    if (component == ".") return 1;
    if (component == "..") return 2;
    return 3;
}

}  // namespace

bool has_only_names(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path.empty()) return false;
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (name.empty() || name == "." || name == "..") return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> out;
    ComponentReader reader(path);
    std::string_view component;
    bool root = false;
    while (reader.next(component, root)) out.push_back(component);
    return out;
}

std::optional<std::string_view> path_below(std::string_view path, std::string_view dir) {
    // Paths of names only: the text after `dir` and a slash.
    if (path.size() > dir.size() + 1 && path[dir.size()] == '/' && path[dir.size() + 1] != '/' &&
        path.starts_with(dir) && has_only_names(dir) && has_only_names(path.substr(dir.size() + 1))) {
        return path.substr(dir.size() + 1);
    }
    ComponentReader inner(path);
    bool any = false;
    if (!read_past(inner, dir, any)) return std::nullopt;
    std::string_view component;
    bool root = false;
    if (!any || !inner.next(component, root)) return std::nullopt;
    // Past the root, components are views into the text.
    const char* const first = component.data();
    std::string_view last = component;
    while (inner.next(component, root)) last = component;
    return std::string_view(first, static_cast<std::size_t>(last.data() + last.size() - first));
}

std::optional<std::string> components_below(std::string_view path, std::string_view dir) {
    // Paths of names only, both absolute or both relative: `path` has all
    // of `dir`'s components when it is `dir` or begins with it and a slash.
    if (path.starts_with('/') == dir.starts_with('/') && has_only_names(path) && has_only_names(dir)) {
        if (path == dir) return std::string();
        if (path.size() > dir.size() && path[dir.size()] == '/' && path.starts_with(dir)) {
            return std::string(path.substr(dir.size() + 1));
        }
        return std::nullopt;
    }
    ComponentReader inner(path);
    bool any = false;
    if (!read_past(inner, dir, any)) return std::nullopt;
    std::string_view component;
    bool root = false;
    std::string joined;
    for (bool first = true; inner.next(component, root); first = false) {
        if (!first) joined += '/';
        joined += component;
    }
    return joined;
}

// Component by component as they are read: sorting and looking up many
// paths compares them often.
int compare_path_components(std::string_view a, std::string_view b) {
    // Sorted paths share long beginnings. Up to the last slash before the
    // first byte that differs, both read as the same components; from that
    // slash on, what follows reads as it would there, once taken as an
    // absolute path: a root both share, then names without "." pieces.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t differ = 0;
    while (differ < common && a[differ] == b[differ]) ++differ;
    const std::size_t slash = differ == 0 ? std::string_view::npos : a.rfind('/', differ - 1);
    if (slash != std::string_view::npos && slash > 0) {
        a.remove_prefix(slash);
        b.remove_prefix(slash);
    }
    ComponentReader left(a);
    ComponentReader right(b);
    while (true) {
        std::string_view left_component;
        std::string_view right_component;
        bool left_root = false;
        bool right_root = false;
        const bool has_left = left.next(left_component, left_root);
        const bool has_right = right.next(right_component, right_root);
        if (!has_left || !has_right) {
            if (has_left == has_right) return 0;
            return has_left ? 1 : -1;
        }
        const int left_rank = component_rank(left_component, left_root);
        const int right_rank = component_rank(right_component, right_root);
        if (left_rank != right_rank) return left_rank < right_rank ? -1 : 1;
        if (const int order = left_component.compare(right_component); order != 0) return order < 0 ? -1 : 1;
    }
}

}  // namespace kilnar
