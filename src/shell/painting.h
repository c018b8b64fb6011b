#pragma once
// How WebKit paints on this machine. WebKit's composited mode paints and
// composites through OpenGL; on a machine without a GPU that is Mesa's
// software rasteriser (llvmpipe), which costs seconds of CPU before the first
// frames of a start and a share of a core for every animated frame after.
// There the program paints without compositing, on the CPU, and renders
// nothing through GL, though WebKit still maps Mesa's libraries. Measured on
// such a machine: the usable login about 1.4x sooner, the idle memory of all
// processes 410 -> 188 MB PSS. Where a GPU is present WebKit keeps its own
// choice.
//
// Two switches, because WebKit has two places that start GL:
// - the view's hardware-acceleration policy (WebKitSettings, set by the
//   window) keeps the web process from compositing;
// - WEBKIT_DISABLE_COMPOSITING_MODE keeps the UI process from opening its
//   own GL rasteriser for a compositor that will never come (eight llvmpipe
//   threads and some tenths of a second before the page starts loading).
//   WebKit reads it once, and the web process inherits it, so it is set
//   before GTK and WebKit start, while the process has a single thread
//   (setenv is not safe beside other threads). A value the user set wins
//   over the probe, either way: "1" paints on the CPU, "0" composites.
//
// "No GPU" is told from the kernel's DRM render nodes, a directory read and
// no GL of our own: without a render node (or with only virtual ones that
// draw nothing: vgem, vkms) Mesa can only rasterise in software; a
// LIBGL_ALWAYS_SOFTWARE the user set means the same. A virtual GPU without
// 3D (a VM without virgl) has a render node and keeps WebKit's default.
#include <string>

namespace kestrova::shell {

struct PaintingProbe {
    std::string dev_dri = "/dev/dri";             // render nodes: renderD128, …
    std::string sys_drm = "/sys/class/drm";       // <node>/device/driver -> …/drivers/<name>
    const char* libgl_always_software = nullptr;  // the variable's value, or nullptr when unset
    const char* disable_compositing = nullptr;    // WEBKIT_DISABLE_COMPOSITING_MODE as the user set it
};

// The probe of this process: the system folders and its environment.
PaintingProbe system_painting_probe();

// True when no GPU can take WebKit's GL work (see above). Pure: a test lays
// out a machine's folders.
bool paint_on_cpu(const PaintingProbe& probe);

// Chooses for this process, once, before GTK starts (single thread only):
// the user's WEBKIT_DISABLE_COMPOSITING_MODE when set, else the probe; on
// the CPU it sets that variable. Answers the choice; the window reads it
// again with painting_on_cpu().
bool choose_painting_for_process(const PaintingProbe& probe = system_painting_probe());

// The choice made above (false before it was made).
bool painting_on_cpu();

}  // namespace kestrova::shell
