// Painting on the CPU where no GPU can take WebKit's GL work: the machine is
// laid out as folders (render nodes and their drivers), and the process-wide
// choice honours the user's own WebKit variable either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/painting.h"

namespace fs = std::filesystem;
using namespace kestrova::shell;

namespace {

// A machine: its /dev/dri entries and, per render node, the kernel driver
// its sysfs link names ("" for a node whose link is missing).
struct Machine {
    // When false the folder itself is missing, which is not the same as an empty one. dri_entries
    // must then be empty too, as there is nowhere to create them.
    bool has_dri_folder = true;
    std::vector<std::string> dri_entries;
    // Each node name here repeats an entry of dri_entries, because the node and its driver lie in
    // two separate folder trees.
    std::vector<std::pair<std::string, std::string>> drivers;
};

// The folders exist only as long as this object, and a probe holds nothing but paths into them, so
// the object has to outlive each use of its probes.
class Layout {
public:
    explicit Layout(const Machine& m) {
        root_ = fs::temp_directory_path() /
                ("kestrova-painting-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(root_ / "sys");
        if (m.has_dri_folder) fs::create_directories(root_ / "dri");
        // Ordinary files stand for the device nodes, which only root could create.
        for (const auto& entry : m.dri_entries) std::ofstream(root_ / "dri" / entry).put('\n');
        for (const auto& [node, driver] : m.drivers) {
            // The device folder is made even when the driver is empty, so in that case the link
            // alone is missing.
            fs::create_directories(root_ / "sys" / node / "device");
            // The link leads nowhere, since no bus folder is made in the layout. The driver's name
            // therefore has to come from the text of the link and not from what it points to.
            if (!driver.empty())
                fs::create_directory_symlink("../../../bus/pci/drivers/" + driver,
                                             root_ / "sys" / node / "device" / "driver");
        }
    }
    ~Layout() { fs::remove_all(root_); }

    // The two variables come in as arguments, null meaning unset, so the table of machines can be
    // checked without touching the real environment.
    PaintingProbe probe(const char* libgl_always_software = nullptr,
                        const char* disable_compositing = nullptr) const {
        return {(root_ / "dri").string(), (root_ / "sys").string(), libgl_always_software,
                disable_compositing};
    }

private:
    // Shared by all layouts in the process, so two that are alive at once, as in the last test, do
    // not get the same folder.
    static inline int counter_ = 0;
    fs::path root_;
};

TEST(Painting, only_a_render_node_of_real_hardware_keeps_webkits_gpu_painting) {
    struct Case {
        const char* machine;
        Machine layout;
        const char* libgl_always_software;
        bool cpu;
    };
    // vgem and vkms nodes do not count as a GPU, but one real node beside them is enough to keep
    // GPU painting. A driver that cannot be read counts as real, so doubt leaves WebKit's own way
    // in place. LIBGL_ALWAYS_SOFTWARE forces the CPU when it is 1, while 0 and an empty value act
    // like an unset one.
    const Case cases[] = {
        // no GPU the kernel knows of
        {"no /dev/dri at all", {false, {}, {}}, nullptr, true},
        {"a display card but no render node (simpledrm)", {true, {"card0"}, {}}, nullptr, true},
        {"a render node of a virtual GEM device only",
         {true, {"card0", "renderD128"}, {{"renderD128", "vgem"}}},
         nullptr,
         true},
        {"a render node of a virtual display only",
         {true, {"renderD128"}, {{"renderD128", "vkms"}}},
         nullptr,
         true},
        // a GPU
        {"an Intel GPU", {true, {"card0", "renderD128"}, {{"renderD128", "i915"}}}, nullptr, false},
        {"a virtual node beside a real GPU",
         {true, {"renderD128", "renderD129"}, {{"renderD128", "vkms"}, {"renderD129", "amdgpu"}}},
         nullptr,
         false},
        {"a render node whose driver cannot be read",
         {true, {"renderD128"}, {{"renderD128", ""}}},
         nullptr,
         false},
        // the user asked Mesa for software rendering
        {"a GPU, with LIBGL_ALWAYS_SOFTWARE=1", {true, {"renderD128"}, {{"renderD128", "i915"}}}, "1", true},
        {"a GPU, with LIBGL_ALWAYS_SOFTWARE=0", {true, {"renderD128"}, {{"renderD128", "i915"}}}, "0", false},
        {"a GPU, with LIBGL_ALWAYS_SOFTWARE empty",
         {true, {"renderD128"}, {{"renderD128", "i915"}}},
         "",
         false},
    };
    for (const Case& c : cases) {
        const Layout layout(c.layout);
        EXPECT_EQ(paint_on_cpu(layout.probe(c.libgl_always_software)), c.cpu) << c.machine;
    }
}

// The process-wide choice writes WebKit's variable; each case restores it.
class ProcessChoice : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied before the variable is removed, because the pointer from getenv may
        // not outlive a change to the environment.
        if (const char* v = std::getenv(kVariable)) saved_ = v;
        ::unsetenv(kVariable);
    }
    // The optional tells a variable that was unset from one that was set but empty, so either
    // state is put back as it was.
    void TearDown() override {
        if (saved_)
            ::setenv(kVariable, saved_->c_str(), 1);
        else
            ::unsetenv(kVariable);
    }
    static std::optional<std::string> variable() {
        const char* v = std::getenv(kVariable);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static constexpr char kVariable[] = "WEBKIT_DISABLE_COMPOSITING_MODE";
    std::optional<std::string> saved_;
};

TEST_F(ProcessChoice, without_a_gpu_webkit_is_told_to_paint_without_compositing_in_every_process) {
    const Layout none({false, {}, {}});
    EXPECT_TRUE(choose_painting_for_process(none.probe()));
    EXPECT_TRUE(painting_on_cpu());
    EXPECT_EQ(variable(), "1") << "the UI process and the web process it starts read it";
}

TEST_F(ProcessChoice, with_a_gpu_nothing_is_set_and_webkit_keeps_its_own_choice) {
    const Layout gpu({true, {"renderD128"}, {{"renderD128", "i915"}}});
    // The choice is kept for the whole process, and each call replaces the one before, so a test
    // never depends on which choice an earlier one made.
    EXPECT_FALSE(choose_painting_for_process(gpu.probe()));
    EXPECT_FALSE(painting_on_cpu());
    EXPECT_EQ(variable(), std::nullopt);
}

TEST_F(ProcessChoice, the_users_own_webkit_variable_wins_over_the_probe_either_way) {
    const Layout none({false, {}, {}});
    ::setenv(kVariable, "0", 1);
    // The value is given twice, in the environment and in the probe: the probe decides the answer,
    // and the environment shows whether the call overwrote it. Without a GPU the answer would be
    // true, so false can only come from the 0.
    EXPECT_FALSE(choose_painting_for_process(none.probe(nullptr, "0")))
        << "0 asks WebKit to composite anyway";
    EXPECT_EQ(variable(), "0");

    // The reverse: the same GPU gives false in the test above, and the user's 1 turns it to true.
    const Layout gpu({true, {"renderD128"}, {{"renderD128", "i915"}}});
    ::setenv(kVariable, "1", 1);
    EXPECT_TRUE(choose_painting_for_process(gpu.probe(nullptr, "1")));
    EXPECT_EQ(variable(), "1");
}

}  // namespace
