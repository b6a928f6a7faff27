/*
 * Hashes the palette indices of the main screen, writes them out as an RGB picture, and joins both
 * in a comparison that returns an empty string on success and a message otherwise. The hash alone
 * decides a match; the PNG files are for a person to look at and are not read back here.
 */
#include "screen_image.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

uint64_t SI_ScreenHash()
{
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < SCREENBYTES; i++)
        h = (h ^ ScreenBuffer[i]) * 1099511628211ull;
    return h;
}

bool SI_WriteScreenPng(const std::string &path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const uint8_t *palette = static_cast<const uint8_t *>(W_CacheLumpName("PLAYPAL", ZONE_CACHE));
    std::vector<uint8_t> rgb(SCREENBYTES * 3);
    // Each screen byte is a palette index and each palette entry three bytes, so index 5 copies
    // bytes 15 to 17.
    for (int i = 0; i < SCREENBYTES; i++)
        memcpy(&rgb[i * 3], palette + ScreenBuffer[i] * 3, 3);
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = SCREENWIDTH;
    image.height = SCREENHEIGHT;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), SCREENWIDTH * 3, nullptr) != 0;
}

std::string SI_CompareScreen(const std::string &source_dir, const std::string &actual_dir, const char *name,
                             uint64_t expected, const char *update_env)
{
    const uint64_t actual = SI_ScreenHash();
    const char *update = getenv(update_env);
    // Just the exact value "1" rewrites the picture; the expected hash is then not compared at
    // all.
    if (update && strcmp(update, "1") == 0) {
        const std::string path = source_dir + "/" + name + ".png";
        if (!SI_WriteScreenPng(path))
            return "could not write " + path;
        printf("%s: 0x%016llxull\n", path.c_str(), (unsigned long long)actual);
        return "";
    }
    if (actual == expected)
        return "";
    const std::string path = actual_dir + "/" + name + ".png";
    SI_WriteScreenPng(path);
    // The text takes 59 characters, two 16-digit hashes included, so it fits with its terminator.
    char hashes[80];
    snprintf(hashes, sizeof(hashes), "screen hash 0x%016llx, expected 0x%016llx", (unsigned long long)actual,
             (unsigned long long)expected);
    return std::string(name) + ": " + hashes + "; the frame drawn is in " + path + ", the reviewed one in " +
           source_dir + "/" + name + ".png";
}
