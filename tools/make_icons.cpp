// Draws the program's mark and writes the icon files of the web application.
//
// Usage: make_icons <public folder>
// Writes favicon.ico (16, 32 and 48 pixels) and icons/favicon-16.png,
// favicon-32.png, apple-touch-icon.png (180), icon-192.png and icon-512.png.
// The files are committed; run this again only to change the mark.
//
// Usage: make_icons --desktop <hicolor folder> <icon name>
// Writes the desktop's icon theme files: <size>x<size>/apps/<name>.png at
// every size the install puts, and scalable/apps/<name>.svg, the same
// drawing as vector paths (the 512-pixel design). The build runs this one.
//
// The mark: a green rounded square with a white "K" drawn from strokes (no
// font, so it looks the same on every machine) and a small receipt notch.
#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void rounded_square(cairo_t* cr, double x, double y, double size, double radius) {
    const double r = radius;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + size - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + size - r, y + size - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + size - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Draws the mark into a size-by-size square; the size also picks the
// details (margin, stroke weight, the receipt's edge) that suit it.
void draw(cairo_t* cr, int size) {
    const double s = size;

    // Small sizes fill the square; large ones keep a margin like other app icons.
    const double margin = size <= 32 ? 0.0 : s * 0.06;
    const double side = s - 2 * margin;
    rounded_square(cr, margin, margin, side, side * 0.22);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, margin, 0, margin + side);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0x5c / 255.0, 0xc1 / 255.0, 0x60 / 255.0);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0x2e / 255.0, 0x7d / 255.0, 0x32 / 255.0);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);

    // The "K": a stem and two arms meeting at the middle of the stem.
    const double stroke = side * (size <= 16 ? 0.17 : 0.13);
    const double top = margin + side * 0.24;
    const double bottom = margin + side * 0.76;
    const double stem_x = margin + side * 0.34;
    const double arm_x = margin + side * 0.70;
    const double mid_y = margin + side * 0.53;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, stroke);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, stem_x, top);
    cairo_line_to(cr, stem_x, bottom);
    cairo_stroke(cr);
    cairo_move_to(cr, arm_x, top);
    cairo_line_to(cr, stem_x + stroke * 0.2, mid_y);
    cairo_line_to(cr, arm_x, bottom);
    cairo_stroke(cr);

    // A receipt's torn edge along the bottom of the larger icons.
    if (size >= 48) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        const int teeth = 6;
        const double y = margin + side * 0.88;
        const double left = margin + side * 0.2, right = margin + side * 0.8;
        const double step = (right - left) / teeth;
        cairo_set_line_width(cr, side * 0.025);
        cairo_move_to(cr, left, y);
        for (int i = 0; i < teeth; ++i) {
            cairo_line_to(cr, left + step * (i + 0.5), y + side * 0.03);
            cairo_line_to(cr, left + step * (i + 1), y);
        }
        cairo_stroke(cr);
    }
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string draw_png(int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    draw(cr, size);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, append, &png);
    cairo_surface_destroy(surface);
    return png;
}

// The same drawing as paths, a gradient and strokes: an icon that scales.
std::string draw_svg(int size) {
    std::string svg;
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(append, &svg, size, size);
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    draw(cr, size);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
    return svg;
}

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// An ICO file whose images are PNG streams (read by every current browser).
std::string ico(const std::vector<int>& sizes) {
    std::vector<std::string> images;
    for (int size : sizes) images.push_back(draw_png(size));
    std::string out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out += static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);
        out += static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);
        out += '\0';  // no palette
        out += '\0';
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out += image;
    return out;
}

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--desktop") {
        const fs::path hicolor = argv[2];
        const std::string name = argv[3];
        try {
            for (int size : {16, 32, 48, 64, 128, 256, 512}) {
                const std::string folder = std::to_string(size) + "x" + std::to_string(size);
                write(hicolor / folder / "apps" / (name + ".png"), draw_png(size));
            }
            write(hicolor / "scalable/apps" / (name + ".svg"), draw_svg(512));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "make_icons: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(
            stderr,
            "usage: make_icons <public folder>\n       make_icons --desktop <hicolor folder> <icon name>\n");
        return 2;
    }
    const fs::path out = argv[1];
    try {
        write(out / "favicon.ico", ico({16, 32, 48}));
        write(out / "icons/favicon-16.png", draw_png(16));
        write(out / "icons/favicon-32.png", draw_png(32));
        write(out / "icons/apple-touch-icon.png", draw_png(180));
        write(out / "icons/icon-192.png", draw_png(192));
        write(out / "icons/icon-512.png", draw_png(512));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icons: %s\n", e.what());
        return 1;
    }
    return 0;
}
