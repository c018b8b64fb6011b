/*
 * Decides whether WebKit paints without its compositor. choose_painting_for_process follows the
 * user's variable when it has a value and otherwise asks paint_on_cpu, which looks for a usable
 * render node; the answer is kept in chosen_cpu for painting_on_cpu to read.
 */
#include "shell/painting.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

// Kernel drivers that expose a render node but no hardware to render with.
constexpr std::array<std::string_view, 2> kVirtualOnly{"vgem", "vkms"};

constexpr char kCompositingVariable[] = "WEBKIT_DISABLE_COMPOSITING_MODE";

std::atomic<bool> chosen_cpu{false};

// Unset, empty and "0" are false; any other text is true, even "false".
bool set_and_not_zero(const char* value) { return value && *value && std::string_view(value) != "0"; }

// The node's kernel driver, or "" when it cannot be read (the node then counts as a GPU).
std::string driver_of(const PaintingProbe& probe, const std::string& node) {
    std::error_code ec;
    // The link's last component names the driver: a target ending in "drivers/vgem" gives "vgem".
    const fs::path target = fs::read_symlink(fs::path(probe.sys_drm) / node / "device" / "driver", ec);
    return ec ? std::string() : target.filename().string();
}

bool virtual_only(std::string_view driver) {
    for (std::string_view v : kVirtualOnly)
        if (driver == v) return true;
    return false;
}

}  // namespace

PaintingProbe system_painting_probe() {
    PaintingProbe probe;
    probe.libgl_always_software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    probe.disable_compositing = std::getenv(kCompositingVariable);
    return probe;
}

bool paint_on_cpu(const PaintingProbe& probe) {
    if (set_and_not_zero(probe.libgl_always_software)) return true;
    std::error_code ec;
    // A folder that cannot be opened sets ec, the loop never runs and the answer is the CPU.
    for (fs::directory_iterator it(probe.dev_dri, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("renderD", 0) == 0 && !virtual_only(driver_of(probe, name))) return false;
    }
    return true;
}

bool choose_painting_for_process(const PaintingProbe& probe) {
    const bool asked = probe.disable_compositing && *probe.disable_compositing;
    const bool cpu = asked ? set_and_not_zero(probe.disable_compositing) : paint_on_cpu(probe);
    // Reached with the variable unset or empty; overwriting is needed to replace an empty value.
    if (cpu && !asked) ::setenv(kCompositingVariable, "1", /*overwrite=*/1);
    chosen_cpu = cpu;
    return cpu;
}

bool painting_on_cpu() { return chosen_cpu; }

}  // namespace kestrova::shell
