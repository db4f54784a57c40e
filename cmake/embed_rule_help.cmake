# Compiles the rule help pages into a C++ source: every docs/rules/DFnnn.md
# becomes one entry of the table behind rule_help_pages() (rules/rule_help.hpp).
# A file whose name or first line breaks the format stops the build, and so
# does a row of the catalogue (CATALOGUE, src/rules/catalogue.hpp) without a
# page: a build that lost the pages must not ship a program without help. The
# tests check the rest of the format against the catalogue.
#   cmake -DDOCS_DIR=<docs/rules> -DCATALOGUE=<catalogue.hpp> -DOUTPUT=<file.cpp> -P embed_rule_help.cmake
cmake_minimum_required(VERSION 3.25)

set(delimiter "kilnar_help")
file(GLOB pages RELATIVE ${DOCS_DIR} ${DOCS_DIR}/*.md)
list(SORT pages)

set(entries "")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "^(DF[0-9][0-9][0-9])\\.md$")
    message(FATAL_ERROR "${DOCS_DIR}/${page}: a rule help page is named DFnnn.md")
  endif()
  set(id ${CMAKE_MATCH_1})
  file(READ ${DOCS_DIR}/${page} text)
  string(FIND "${text}" "# ${id}: " heading)
  if(NOT heading EQUAL 0)
    message(FATAL_ERROR "${DOCS_DIR}/${page}: the first line must be '# ${id}: ' and the rule's title")
  endif()
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${DOCS_DIR}/${page}: holds the text ')${delimiter}\"', which ends the compiled string")
  endif()
  string(APPEND entries "    {\"${id}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()

# The identifiers of the catalogue's rows: each row opens with {"DFnnn",.
if(NOT CATALOGUE)
  message(FATAL_ERROR "embed_rule_help.cmake: CATALOGUE names src/rules/catalogue.hpp")
endif()
file(READ ${CATALOGUE} catalogue)
string(REGEX MATCHALL "{\"DF[0-9][0-9][0-9]\"," rows "${catalogue}")
if(NOT rows)
  message(FATAL_ERROR "${CATALOGUE}: no catalogue row found")
endif()
set(missing "")
foreach(row IN LISTS rows)
  string(SUBSTRING "${row}" 2 5 id)
  if(NOT EXISTS ${DOCS_DIR}/${id}.md)
    list(APPEND missing ${id})
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "${DOCS_DIR}: no help page for ${missing} (each catalogue rule has docs/rules/DFnnn.md)")
endif()

set(source "// Generated from docs/rules/*.md by cmake/embed_rule_help.cmake: edit the pages, not this file.\n")
string(APPEND source "#include \"rules/rule_help.hpp\"\n\nnamespace kilnar {\n\n")
if(entries STREQUAL "")
  string(APPEND source "std::span<const RuleHelpPage> rule_help_pages() { return {}; }\n")
else()
  string(APPEND source "namespace {\nconstexpr RuleHelpPage kPages[] = {\n${entries}};\n}  // namespace\n\n")
  string(APPEND source "std::span<const RuleHelpPage> rule_help_pages() { return kPages; }\n")
endif()
string(APPEND source "\n}  // namespace kilnar\n")
file(WRITE ${OUTPUT} "${source}")
