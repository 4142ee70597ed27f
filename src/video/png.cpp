#include "video/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>

namespace video {

namespace {

constexpr png_uint_32 maxSide = 8192;

// libpng reports errors here. Returning would be undefined, so control goes
// back to the setjmp of the call in progress; nothing is printed.
[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// Our own stdio callbacks: handing a FILE* to libpng breaks when the library
// was built against another C runtime.
void writeData(png_structp png, png_bytep data, png_size_t n) {
    auto* f = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, n, f) != n) png_error(png, "write failed");
}
void flushData(png_structp png) {
    auto* f = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fflush(f) != 0) png_error(png, "flush failed");
}
void readData(png_structp png, png_bytep data, png_size_t n) {
    auto* f = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fread(data, 1, n, f) != n) png_error(png, "truncated file");
}

bool intact(const Image& img) {
    if (img.W <= 0 || img.H <= 0 || img.Stride < img.W * 4) return false;
    const auto need = static_cast<std::uint64_t>((img.H - 1) * img.Stride + img.W * 4);
    return img.Pix.size() >= need;
}

// The setjmp functions keep every local they need after a longjmp unchanged
// from before the setjmp, and own no object with a destructor: a longjmp
// skips only libpng's own frames.
bool writeFile(std::FILE* f, const Image* img) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, f, writeData, flushData);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img->W), static_cast<png_uint_32>(img->H), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::int64_t y = img->Y; y < img->Y + img->H; y++) png_write_row(png, img->At(img->X, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool readFile(std::FILE* f, Image* img) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, f, readData);
    png_set_user_limits(png, maxSide, maxSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    // Whatever the file holds, come out as 8-bit RGBA.
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_expand(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "unexpected layout");
    bool allocated = true;
    try {
        *img = NewImage(w, h);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) png_error(png, "out of memory");
    // Interlaced pictures arrive in several passes over the same rows.
    for (int p = 0; p < passes; p++)
        for (png_uint_32 y = 0; y < h; y++) png_read_row(png, img->At(0, y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool WritePNG(const std::string& path, const Image& img) {
    if (!intact(img)) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = writeFile(f, &img);
    if (std::fclose(f) != 0) ok = false;
    // A half-written file would pass for a picture; take it away.
    if (!ok) std::remove(path.c_str());
    return ok;
}

bool ReadPNG(const std::string& path, Image& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    Image img;
    const bool ok = readFile(f, &img);
    std::fclose(f);
    if (ok) out = std::move(img);
    return ok;
}

}  // namespace video
