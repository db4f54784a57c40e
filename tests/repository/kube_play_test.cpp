/*
 * Tests how Podman kube play YAML leads to build targets. collect_image_names walks a parsed YAML
 * tree for "image" keys. The KubePlay fixture runs discovery with the Podman engine and reduces
 * the result to target strings and warnings. The cases turn local image names into directories
 * that hold a build file, reject files with several documents, and follow .kube units to their
 * YAML files.
 */
#include "repository/kube_play.hpp"

#include <gtest/gtest.h>

#include "repository_fixture.hpp"

namespace kilnar {
namespace {

using testing::Targets;
using Warnings = std::vector<std::string>;

// Names come out in document order. Flow-style nesting is walked too. A tagged scalar value and a
// tagged "image" key still count. The mapping under the tagged "extra" key is skipped, and the
// number 5 gives no name.
TEST(KubePlayImages, EveryImageKeyInDocumentOrderExceptUnderTags) {
    auto document = parse_yaml_document(
        "spec:\n"
        "  initContainers:\n    - image: init\n"
        "  containers:\n"
        "    - name: web\n      image: web\n"
        "    - image: !custom tagged-value\n"
        "  extra: !custom\n    image: hidden\n"
        "  nested: {deep: [{image: deep}]}\n"
        "  number:\n    image: 5\n"
        "  ? !k image\n  : tagged-key\n");
    // ASSERT ends the test here, since root() must not be called on a failed parse.
    ASSERT_TRUE(document.ok()) << document.error().message();
    std::vector<std::string> names;
    collect_image_names(document->root(), names);
    EXPECT_EQ(names, (std::vector<std::string>{"init", "web", "tagged-value", "deep", "tagged-key"}));
}

class KubePlay : public testing::DiscoveryTest {
protected:
    // Returns targets and warnings as one pair so a single EXPECT_EQ checks both.
    std::pair<Targets, Warnings> read(std::vector<std::string> arguments) {
        // Podman is required: under Docker the YAML file is taken as a Dockerfile (see the last
        // check below).
        const DiscoveryResult result = discover(std::move(arguments), "", WorkflowEngine::Podman);
        return {targets_of(result), warnings_of(result)};
    }
};

TEST_F(KubePlay, LocalImagesBuildFromTheirDirectory) {
    write("myapp/Containerfile");
    write("both/Containerfile");
    write("both/Dockerfile");
    // "empty" has a directory but no build file in it, so the image "empty" yields nothing.
    write("empty/.keep", "");
    write("app.kube.yaml",
          "apiVersion: v1\nkind: Pod\nspec:\n  containers:\n"
          "    - image: myapp\n    - image: both\n    - image: empty\n"
          "    - image: registry/app\n    - image: app:1.0\n    - image: app@sha256:abc\n    - image: latest\n");
    // "both" holds both files yet gives only its Containerfile. Targets come out in path order,
    // not image order. The remaining images name no directory in the tree and yield neither a
    // target nor a warning.
    EXPECT_EQ(
        read({"app.kube.yaml"}),
        (std::pair<Targets, Warnings>{{"both/Containerfile @ ROOT/both", "myapp/Containerfile @ ROOT/myapp"}, {}}));
    // Under docker the file is a Dockerfile of its own.
    EXPECT_EQ(find({"app.kube.yaml"}), (Targets{"app.kube.yaml @ ROOT"}));
}

TEST_F(KubePlay, SeveralDocumentsAreAParseError) {
    write("myapp/Containerfile");
    // The "---" line starts a second document, so the whole file is rejected with a warning and
    // the existing myapp directory gives no target.
    write("kube.yaml", "spec:\n  containers:\n    - image: myapp\n---\nkind: Service\n");
    EXPECT_EQ(read({"kube.yaml"}),
              (std::pair<Targets, Warnings>{
                  {},
                  {"cannot parse Kubernetes YAML 'kube.yaml': deserializing from YAML containing more than one "
                   "document is not supported"}}));
}

TEST_F(KubePlay, KubeUnitsReadTheirYamlFiles) {
    write("units/myapp/Containerfile");
    write("units/app.yaml", "spec:\n  containers:\n    - image: myapp\n");
    // The section "[kube]" and the keys "yaml" and "Yaml" are matched without regard to case, and
    // spaces around "=" are trimmed. Relative YAML paths resolve against the unit's own directory,
    // which is why the missing file is reported as 'units/gone.yaml'.
    write("units/app.kube",
          "[kube]\n"
          "yaml = app.yaml\n"
          "Yaml=https://example.com/app.yaml\n"
          "Yaml=gone.yaml\n");
    write("units/none.kube", "Yaml=app.yaml\n");  // no [Kube] section: nothing
    // One warning per bad Yaml line, in the order the lines appear.
    EXPECT_EQ(
        read({"units/app.kube", "units/none.kube"}),
        (std::pair<Targets, Warnings>{
            {"units/myapp/Containerfile @ ROOT/units/myapp"},
            {"Quadlet kube unit 'units/app.kube' references a non-local YAML source 'https://example.com/app.yaml'",
             "Quadlet kube unit 'units/app.kube' references missing YAML 'units/gone.yaml'"}}));
}

}  // namespace
}  // namespace kilnar
