#include "parser/json_array.hpp"

#include "formats/json_reader.hpp"

namespace kilnar {

Result<std::vector<std::string>> read_json_string_array(std::string_view text) {
    // Callers only hand texts that begin with '['.
    return read_json_document<std::vector<std::string>>(text, [](JsonReader& reader) {
        std::vector<std::string> items = reader.read_string_array();
        reader.expect_end();
        return items;
    });
}

}  // namespace kilnar
