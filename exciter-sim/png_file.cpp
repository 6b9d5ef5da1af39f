// SPDX-License-Identifier: GPL-3.0-or-later
// PNG writing and reading through libpng's simplified error handling
// (setjmp confined to two functions that hold no C++ objects); see png_file.h.
#include "exciter-sim/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace sim {
namespace {

// Turns an RgbImage with its text pairs into a PNG file and reads one back. writePng and readPng
// own the file and the libpng structs, while encode and decode hold the setjmp, so a libpng error
// inside them comes back as a plain false and the caller can still destroy the structs and close
// the file. writePngAtomically puts a temporary file and a rename around writePng. Failures are
// told as text through an optional string.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The libpng calls that may longjmp, kept free of C++ objects.
bool encode(png_structp png, png_infop info, std::FILE* file, const RgbImage& image, png_text* texts, int count) {
    // setjmp returns 0 when first called; a later libpng error jumps back here with another value.
    // It has to come before the calls below, which rely on it.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Set before png_write_info, which writes the text out ahead of the pixels.
    if (count > 0) png_set_text(png, info, texts, count);
    png_write_info(png, info);
    // Row y starts at byte y * width * 3. writePng has checked the buffer's size, so the last row
    // ends exactly at its end.
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
    png_write_end(png, nullptr);
    return true;
}

bool decode(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // Palettes and small grey depths are expanded and 16-bit samples cut to 8, so readPng finds
    // one byte per sample and one to four channels.
    png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND, nullptr);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        setError(error, "empty or malformed image");
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        setError(error, "cannot create " + path);
        return false;
    }
    std::vector<png_text> texts(image.text.size());
    // The entries only point into image.text, so the image must stay unchanged until encode
    // returns. The casts are there because png_text has non-const pointers.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(image.text[i].first.c_str());
        texts[i].text = const_cast<char*>(image.text[i].second.c_str());
        texts[i].text_length = image.text[i].second.size();
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures, as it is also null when png could not be created; the
    // destroy call accepts either case.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        setError(error, "libpng: out of memory");
        return false;
    }
    bool ok = encode(png, info, file.get(), image, texts.data(), static_cast<int>(texts.size()));
    png_destroy_write_struct(&png, &info);
    // Flushed here because FileCloser drops the result of fclose, and a full disk may show only
    // when the buffer is written out.
    if (!ok || std::fflush(file.get()) != 0) {
        setError(error, "cannot write " + path);
        return false;
    }
    return true;
}

bool writePngAtomically(const std::string& path, const RgbImage& image, std::string* error) {
    const std::filesystem::path target(path);
    // The temporary file sits in the target's own folder, since a rename cannot cross file
    // systems: out/waterfall.png is written as out/.waterfall.png.tmp.
    const std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".tmp")).string();
    if (!writePng(temporary, image, error)) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // The text is made before the remove, which could change errno.
        setError(error, "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<RgbImage> readPng(const std::string& path, std::string* error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        setError(error, "cannot open " + path);
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        setError(error, "libpng: out of memory");
        return std::nullopt;
    }
    if (!decode(png, info, file.get())) {
        png_destroy_read_struct(&png, &info, nullptr);
        setError(error, "not a readable PNG: " + path);
        return std::nullopt;
    }
    RgbImage image;
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    int channels = png_get_channels(png, info);
    // The rows, like the texts below, belong to the libpng structs, so both are copied before the
    // destroy.
    png_bytepp rows = png_get_rows(png, info);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    // With three or four channels the first three are copied and alpha is dropped; with one or
    // two, the grey sample is repeated for red, green and blue.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3 + c] =
                    rows[y][x * channels + (channels >= 3 ? c : 0)];
    png_textp texts = nullptr;
    int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) image.text.emplace_back(texts[i].key, texts[i].text ? texts[i].text : "");
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

}  // namespace sim
