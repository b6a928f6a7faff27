// Video output and frame pacing (see i_video.h).
#include "i_video.h"

#include <SDL.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d_loop.h"
#include "deh_str.h"
#include "i_input.h"
#include "i_palette.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "ts_screen.h"
#include "v_diskicon.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

int         use_mouse = 1;
int         fullscreen = 1;
int         video_display = 0;
int         aspect_ratio_correct = 1;
int         smooth_scaling = 0;
int         integer_scaling = 0;
int         vga_porch_flash = 0;
int         fullscreen_width = 0;
int         fullscreen_height = 0;
int         force_software_renderer = 0;
int         max_scaling_buffer_pixels = 16000000;
int         window_width = 640;
int         window_height = 480;
int         grabmouse = 1;
const char *video_driver = "";
int         window_position_x = 0;
int         window_position_y = 0;
int         qel_vsync = 1;
int         qel_uncapped_fps = 0;
int         qel_fpslimit = 60;
int         qel_startup_delay = 35;
int         qel_resize_delay = 35;

GameWindow game_window;
int32_t    I_FractionalTic;
int32_t    I_MeasuredFps;
uint32_t   I_FramesPresented;
int32_t   &frameRateCounter = I_MeasuredFps;
bool       screensaverMode;
bool       endTextMode;
bool       nomouse;

constexpr int32_t FRAME_WIDTH  = 320;
constexpr int32_t FRAME_HEIGHT = 200;
constexpr int32_t FRAME_PIXELS = FRAME_WIDTH * FRAME_HEIGHT;
constexpr int32_t MIN_SCALING_BUFFER_PIXELS = FRAME_PIXELS;
constexpr int32_t DISK_ACTIVITY_THRESHOLD = 20480;
constexpr int32_t TIC_DOT_COUNT = 20;
constexpr int32_t TIC_DOT_ROW_START = (FRAME_HEIGHT - 1) * FRAME_WIDTH;   // 63680
constexpr int32_t LARGEST_WINDOW_SIDE = 32767;
constexpr int32_t PICTURE_BAND_BYTES = 128 * 1024;   // well inside a core's cache

// The window, renderer and the buffers between the 8-bit screen and the window.
static uint32_t     window_format;
static SDL_Surface *screen_surface;    // 8-bit; its pixels are the main screen
static SDL_Surface *color_surface;     // the window's format, target of the 8-bit blit
static SDL_Texture *frame_texture;     // 320x200 streaming
// The display palette in the window's format, when that is 32 bits a pixel:
// the frame is then converted straight into the locked frame texture.
static SDL_PixelFormat *window_pixel_format;
static uint32_t         display_colors[256];
// The same colours twice and four times over, so that a doubled or wider
// column is written from one load.
typedef uint32_t FourPixels __attribute__((vector_size(16)));
static uint64_t   display_pairs[256];
static FourPixels display_fours[256];
static SDL_Texture *upscaled_texture;  // render target, 320x200 times the factors
static int32_t      upscale_width_factor;
static int32_t      upscale_height_factor;
static int32_t      aspect_height = 240;

// With SDL's software renderer, stretching the 320x200 frame to the window
// costs several times drawing it. There the frame is scaled here instead:
// through the palette straight into a streaming texture of the picture's
// width, with every pixel where SDL's stretch puts it, so SDL only copies it.
// The texture holds a band of rows at a time: SDL copies a band out before
// the texture is locked again, so both run in the cache.
static bool         software_renderer;   // the renderer is SDL's software one
static bool         sdl_scaling_forced;  // tests and benchmarks
static bool         own_scaling_failed;  // no picture texture could be made
static bool         logical_size_set;    // SDL's logical size scales the copy
static SDL_Texture *picture_texture;     // a band of the visible part of the picture
static int32_t      picture_band;        // its rows
static int32_t      picture_output_w, picture_output_h;   // what it was made for
static int32_t      picture_aspect;
static bool         picture_integer;
static SDL_Rect     picture_rect;        // where it goes on the output
static SDL_Rect     picture_borders[4];  // the rest of the output
static int32_t      picture_border_count;
static std::vector<uint16_t> picture_rows;      // source row of each row
// Each source column from the first to the last shown covers a run of
// output columns; a line is written with whole stores of four pixels, each
// column's overlapping the next, up to the safe columns, exactly after them.
static int32_t      picture_first_column, picture_last_column;
static int32_t      picture_safe_columns;
static int32_t      picture_stores;      // of four pixels a column: the longest run
static int32_t      picture_run;         // the run of every column, when all are alike; else 0
static uint16_t     picture_runs[FRAME_WIDTH];
static int32_t      picture_starts[FRAME_WIDTH];   // where each column's run starts in a line

static bool video_up;
static bool noblit;
static bool nograbmouse;
static bool mouse_grabbed;
static bool tic_dots;
static bool drawing_frame;   // between I_BeginFrameDraw and the frame's present
static bool presenting;      // inside a present: SDL may call the watch from there

static char       *title_text;
static const void *icon_pixels;
static int32_t     icon_width;
static int32_t     icon_height;
static bool      (*grab_query)();

static int32_t  fps_frames;
static uint32_t fps_last_ms;
static uint32_t tic_dots_last;

static uint64_t SdlPerformanceCounter()
{
    return SDL_GetPerformanceCounter();
}

static uint64_t (*perf_counter)() = SdlPerformanceCounter;
static bool     limiter_started;
static uint64_t limiter_start;
static uint64_t limiter_last_us;

//
// Size arithmetic.
//

int32_t I_AspectHeight()
{
    if (video_up)
        return aspect_height;
    return aspect_ratio_correct ? 240 : 200;
}

void I_KeepAspect(int32_t *width, int32_t *height, int32_t aspect)
{
    int64_t w = *width, h = *height;
    if (w * aspect > h * FRAME_WIDTH)
        *width = (int32_t)(h * FRAME_WIDTH / aspect);
    else
        *height = (int32_t)((w * aspect + FRAME_WIDTH - 1) / FRAME_WIDTH);
}

void I_FilledArea(int32_t *width, int32_t *height, int32_t aspect)
{
    int64_t w = *width, h = *height;
    if (w * aspect < h * FRAME_WIDTH)
        *height = (int32_t)(w * aspect / FRAME_WIDTH);
    else
        *width = (int32_t)(h * FRAME_WIDTH / aspect);
}

VideoRect I_PictureRect(int32_t output_width, int32_t output_height, int32_t aspect,
                        bool integer_scale)
{
    // SDL's arithmetic for a logical size of 320 x aspect, in its own float
    // and double steps: a rounding it makes moves a picture edge by a pixel.
    const int32_t w = output_width, h = output_height;
    const float want_aspect = (float)FRAME_WIDTH / aspect;
    const float real_aspect = (float)w / h;
    float scale;
    VideoRect view;
    if (integer_scale) {
        scale = (float)(want_aspect > real_aspect ? w / FRAME_WIDTH : h / aspect);
        if (scale < 1.0f)
            scale = 1.0f;
        view.w = (int32_t)floor(FRAME_WIDTH * scale);
        view.x = (w - view.w) / 2;
        view.h = (int32_t)floor(aspect * scale);
        view.y = (h - view.h) / 2;
    } else if (fabs(want_aspect - real_aspect) < 0.0001) {
        scale = (float)w / FRAME_WIDTH;
        view = {0, 0, w, h};
    } else if (want_aspect > real_aspect) {
        scale = (float)w / FRAME_WIDTH;
        view.x = 0;
        view.w = w;
        view.h = (int32_t)floor(aspect * scale);
        view.y = (h - view.h) / 2;
    } else {
        scale = (float)h / aspect;
        view.y = 0;
        view.h = h;
        view.w = (int32_t)floor(FRAME_WIDTH * scale);
        view.x = (w - view.w) / 2;
    }
    // the copy fills the viewport taken back to logical units and out again
    const float logical_w = (float)((double)view.w / scale);
    const float logical_h = (float)((double)view.h / scale);
    return {view.x, view.y, (int32_t)(logical_w * scale), (int32_t)(logical_h * scale)};
}

int32_t I_StretchSource(int32_t i, int32_t from, int32_t to)
{
    // SDL's nearest-neighbour stretch: 16.16 steps, starting half a step in
    const uint32_t step = ((uint32_t)from << 16) / (uint32_t)to;
    return (int32_t)((step / 2 + (uint32_t)i * step) >> 16);
}

UpscaleChoice I_ChooseUpscale(int32_t output_width, int32_t output_height, int32_t aspect,
                              int32_t max_texture_width, int32_t max_texture_height,
                              int32_t pixel_budget)
{
    int32_t w = output_width, h = output_height;
    I_FilledArea(&w, &h, aspect);

    int64_t wf = w < 1 ? 1 : ((int64_t)w + FRAME_WIDTH - 1) / FRAME_WIDTH;
    int64_t hf = h < 1 ? 1 : ((int64_t)h + FRAME_HEIGHT - 1) / FRAME_HEIGHT;
    const int64_t wanted_wf = wf, wanted_hf = hf;

    // a renderer that names no maximum sets no limit
    if (max_texture_width > 0) {
        while (wf * FRAME_WIDTH > max_texture_width)
            --wf;
        if (wf <= 0)
            return {0, 0, UPSCALE_NO_TEXTURE};
    }
    if (max_texture_height > 0) {
        while (hf * FRAME_HEIGHT > max_texture_height)
            --hf;
        if (hf <= 0)
            return {0, 0, UPSCALE_NO_TEXTURE};
    }

    if (pixel_budget < MIN_SCALING_BUFFER_PIXELS)
        return {0, 0, UPSCALE_SMALL_BUDGET};
    while (wf * hf * FRAME_PIXELS > pixel_budget) {
        if (hf >= wf)
            --hf;
        else
            --wf;
    }

    UpscaleStatus status = (wf != wanted_wf || hf != wanted_hf) ? UPSCALE_LIMITED : UPSCALE_OK;
    return {(int32_t)wf, (int32_t)hf, status};
}

bool I_DriverShowsNothing(const char *driver)
{
    return driver == nullptr || SDL_strcasecmp(driver, "offscreen") == 0 ||
           SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "evdev") == 0;
}

WindowOrigin I_CenteredOrigin(int32_t display_x, int32_t display_y, int32_t display_w,
                              int32_t display_h, int32_t width, int32_t height)
{
    WindowOrigin origin = {display_x, display_y};
    if (display_w - width > 1)
        origin.x = display_x + ((display_w - width) >> 1);
    if (display_h - height > 1)
        origin.y = display_y + ((display_h - height) >> 1);
    return origin;
}

// One axis: the least move that puts the window inside the display, or the
// display's middle when the window is larger.
static int32_t FitAxis(int32_t at, int32_t size, int32_t start, int32_t length)
{
    // any configured position, however far, must not wrap
    int64_t a = at, s = size, b = start, l = length;
    if (s > l)
        return int32_t(b + ((l - s) >> 1));
    if (a < b)
        return start;
    if (a - b > l - s)
        return int32_t(b + l - s);
    return at;
}

WindowOrigin I_FitWindowOrigin(int32_t x, int32_t y, int32_t width, int32_t height,
                               const VideoRect *displays, int32_t count)
{
    WindowOrigin best = {x, y};
    int64_t best_move = -1;
    for (int32_t i = 0; i < count; ++i) {
        const VideoRect &d = displays[i];
        WindowOrigin fit = {FitAxis(x, width, d.x, d.w), FitAxis(y, height, d.y, d.h)};
        bool whole = width <= d.w && height <= d.h && fit.x == x && fit.y == y;
        if (whole)
            return fit;
        int64_t move = std::llabs(int64_t(fit.x) - x) + std::llabs(int64_t(fit.y) - y);
        if (best_move < 0 || move < best_move) {
            best = fit;
            best_move = move;
        }
    }
    return best;
}

// A saved position was computed for a window of its own size, maybe on a
// display since gone: it must not leave this window hanging off the screen.
// The saved position stays as it was, for the next start to fit again.
static WindowOrigin FitSavedPosition(int32_t width, int32_t height)
{
    std::vector<VideoRect> displays;
    for (int32_t i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0)
            displays.push_back({b.x, b.y, b.w, b.h});
    }
    return I_FitWindowOrigin(window_position_x, window_position_y, width, height, displays.data(),
                             int32_t(displays.size()));
}

//
// Set-up.
//

void I_SetTitleText(const char *text)
{
    free(title_text);
    title_text = M_DuplicateString(text ? text : "");
}

void I_SetIconImage(const void *pixels, int32_t width, int32_t height)
{
    icon_pixels = pixels;
    icon_width = width;
    icon_height = height;
}

void I_SetMouseGrabQuery(bool (*query)())
{
    grab_query = query;
}

void I_SetTicDots(bool on)
{
    tic_dots = on;
}

void I_DetectScreensaverMode()
{
    if (M_GetEnvUtf8("XSCREENSAVER_WINDOW") != nullptr)
        screensaverMode = true;
}

bool I_VideoIsUp()
{
    return video_up;
}

// The value of a size option, or 0 (with a line) when it is no window size.
static int32_t SizeArgument(const char *option, const char *text)
{
    char *end;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > LARGEST_WINDOW_SIDE) {
        printf("I_ParseVideoArgs: %s %s is not a window size; ignored\n", option, text);
        return 0;
    }
    return (int32_t)value;
}

void I_ParseVideoArgs()
{
    if (command_line.count < 2) {
        noblit = false;
        nograbmouse = false;
        nomouse = false;
        return;
    }

    // fixed order: an option later in this list wins, whatever the command line's order
    noblit = M_HasArg("-noblit");
    nograbmouse = M_HasArg("-nograbmouse");
    if (M_HasArg("-window") || M_HasArg("-nofullscreen"))
        fullscreen = 0;
    if (M_HasArg("-fullscreen"))
        fullscreen = 1;
    nomouse = M_HasArg("-nomouse");

    const int32_t aspect = aspect_ratio_correct ? 240 : 200;

    int32_t i = M_FindArgWithValues("-width", 1);
    if (i > 0) {
        int32_t n = SizeArgument("-width", command_line.arguments[i + 1]);
        if (n > 0) {
            window_width = n;
            window_height = (int32_t)(((int64_t)n * aspect + FRAME_WIDTH - 1) / FRAME_WIDTH);
            fullscreen = 0;
        }
    }

    i = M_FindArgWithValues("-height", 1);
    if (i > 0) {
        int32_t n = SizeArgument("-height", command_line.arguments[i + 1]);
        if (n > 0) {
            window_height = n;
            window_width = (int32_t)((int64_t)n * FRAME_WIDTH / aspect);
            fullscreen = 0;
        }
    }

    i = M_FindArgWithValues("-geometry", 1);
    if (i > 0) {
        int w, h;
        const char *text = command_line.arguments[i + 1];
        if (sscanf(text, "%ix%i", &w, &h) == 2) {
            if (w < 1 || h < 1 || w > LARGEST_WINDOW_SIDE || h > LARGEST_WINDOW_SIDE) {
                printf("I_ParseVideoArgs: -geometry %s is not a window size; ignored\n", text);
            } else {
                window_width = w;
                window_height = h;
                fullscreen = 0;
            }
        }
    }

    static const struct {
        const char *option;
        int32_t     width, height;
    } fixed_sizes[] = {
        {"-1", 320, 200},
        {"-2", 640, 400},
        {"-3", 960, 600},
    };
    for (const auto &size : fixed_sizes) {
        if (M_HasArg(size.option)) {
            window_width = size.width;
            window_height = size.height;
            fullscreen = 0;
        }
    }
}

//
// The program's icon: a red disc with a light ring, transparent outside.
//

const uint32_t *I_ProgramIcon()
{
    static uint32_t pixels[ICON_SIZE * ICON_SIZE];
    static bool made;
    if (!made) {
        made = true;
        const int32_t c = ICON_SIZE / 2;
        for (int32_t y = 0; y < ICON_SIZE; ++y) {
            for (int32_t x = 0; x < ICON_SIZE; ++x) {
                int32_t dx = 2 * (x - c) + 1, dy = 2 * (y - c) + 1;
                int32_t d2 = (dx * dx + dy * dy) / 4;   // squared distance from the centre
                uint32_t rgba = 0;
                if (d2 < 60 * 60) {
                    uint32_t shade = (uint32_t)(200 - d2 * 120 / (60 * 60));
                    rgba = (shade << 24) | ((shade / 6) << 16) | ((shade / 8) << 8) | 0xFF;
                    if (d2 > 48 * 48 && d2 < 54 * 54)
                        rgba = 0xE8D8B0FF;
                }
                pixels[y * ICON_SIZE + x] = rgba;
            }
        }
    }
    return pixels;
}

void I_ApplyWindowIcon(SDL_Window *window, const void *pixels, int32_t width, int32_t height)
{
    if (window == nullptr || pixels == nullptr || width < 1 || height < 1)
        return;
    SDL_Surface *surface = SDL_CreateRGBSurfaceFrom(const_cast<void *>(pixels), width, height, 32, width * 4,
                                                    0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

static void SetWindowIcon()
{
    I_ApplyWindowIcon(game_window.window, icon_pixels, icon_width, icon_height);
}

//
// Palette and frame drawing.
//

static void UploadPalette()
{
    SDL_Color colors[256];
    for (int32_t i = 0; i < 256; ++i) {
        colors[i].r = DisplayPalette[i].red;
        colors[i].g = DisplayPalette[i].green;
        colors[i].b = DisplayPalette[i].blue;
        colors[i].a = SDL_ALPHA_OPAQUE;
    }
    SDL_SetPaletteColors(screen_surface->format->palette, colors, 0, 256);
    if (window_pixel_format == nullptr)
        return;
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t v = SDL_MapRGBA(window_pixel_format, colors[i].r, colors[i].g, colors[i].b,
                                       SDL_ALPHA_OPAQUE);
        const uint32_t two[2] = {v, v};
        display_colors[i] = v;
        memcpy(&display_pairs[i], two, sizeof(two));
        display_fours[i] = FourPixels{v, v, v, v};
    }
}

// The 8-bit screen into the frame texture: each pixel through the display
// palette straight into the texture's memory when the window's format has 32
// bits a pixel; else blitted to the colour surface and uploaded from there.
static void UpdateFrameTexture()
{
    void *pixels;
    int pitch;
    if (window_pixel_format != nullptr && SDL_LockTexture(frame_texture, nullptr, &pixels, &pitch) == 0) {
        const uint8_t *from = (const uint8_t *)screen_surface->pixels;
        const uint32_t *const colors = display_colors;
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y, from += FRAME_WIDTH) {
            uint32_t *to = (uint32_t *)((uint8_t *)pixels + (ptrdiff_t)y * pitch);
            for (int32_t x = 0; x < FRAME_WIDTH; x += 4) {
                to[x] = colors[from[x]];
                to[x + 1] = colors[from[x + 1]];
                to[x + 2] = colors[from[x + 2]];
                to[x + 3] = colors[from[x + 3]];
            }
        }
        SDL_UnlockTexture(frame_texture);
        return;
    }
    SDL_Rect whole = {0, 0, FRAME_WIDTH, FRAME_HEIGHT};
    SDL_LowerBlit(screen_surface, &whole, color_surface, &whole);
    SDL_UpdateTexture(frame_texture, nullptr, color_surface->pixels, color_surface->pitch);
}

// Whether this present scales the frame itself.
static bool ScalesItself()
{
    return software_renderer && window_pixel_format != nullptr && !smooth_scaling && !sdl_scaling_forced
           && !own_scaling_failed;
}

// SDL's logical size does the scaling and letterboxing of SDL's stretch; the
// own scaling places its picture on the bare output.
static void SetLogicalSize(bool on)
{
    SDL_Renderer *renderer = game_window.renderer;
    if (on)
        SDL_RenderSetLogicalSize(renderer, FRAME_WIDTH, aspect_height);
    else
        SDL_RenderSetLogicalSize(renderer, 0, 0);
    SDL_RenderSetIntegerScale(renderer, integer_scaling ? SDL_TRUE : SDL_FALSE);
    logical_size_set = on;
}

// The picture's place and maps for the current output, and a texture for a
// band of its visible rows. False when no texture can be made.
static bool PreparePicture(int32_t output_w, int32_t output_h)
{
    const bool integer = integer_scaling != 0;
    if (output_w == picture_output_w && output_h == picture_output_h && aspect_height == picture_aspect
        && integer == picture_integer)
        return true;

    // SDL stretches to the whole rectangle, then clips what leaves the output
    const VideoRect whole = I_PictureRect(output_w, output_h, aspect_height, integer);
    int32_t x0 = whole.x > 0 ? whole.x : 0, y0 = whole.y > 0 ? whole.y : 0;
    int32_t x1 = whole.x + whole.w < output_w ? whole.x + whole.w : output_w;
    int32_t y1 = whole.y + whole.h < output_h ? whole.y + whole.h : output_h;
    if (x1 <= x0 || y1 <= y0)
        x1 = x0 = y1 = y0 = 0;   // no picture shows: all border

    if (picture_texture != nullptr)
        SDL_DestroyTexture(picture_texture);
    picture_texture = nullptr;
    picture_output_w = picture_output_h = 0;
    if (x1 > x0) {
        const int32_t band = PICTURE_BAND_BYTES / ((x1 - x0) * 4);
        picture_band = band < 1 ? 1 : band < y1 - y0 ? band : y1 - y0;
        picture_texture = SDL_CreateTexture(game_window.renderer, window_format, SDL_TEXTUREACCESS_STREAMING,
                                            x1 - x0, picture_band);
        if (picture_texture == nullptr) {
            printf("I_PresentFrame: no %dx%d picture texture (%s); SDL scales the frame\n", x1 - x0,
                   picture_band, SDL_GetError());
            return false;
        }
        // a copy, never a blend, whatever the format's alpha
        SDL_SetTextureBlendMode(picture_texture, SDL_BLENDMODE_NONE);
    }
    picture_output_w = output_w;
    picture_output_h = output_h;
    picture_aspect = aspect_height;
    picture_integer = integer;
    picture_rect = {x0, y0, x1 - x0, y1 - y0};

    memset(picture_runs, 0, sizeof(picture_runs));
    for (int32_t x = x0; x < x1; ++x)
        ++picture_runs[I_StretchSource(x - whole.x, FRAME_WIDTH, whole.w)];
    picture_rows.resize((size_t)picture_rect.h);
    for (int32_t y = y0; y < y1; ++y)
        picture_rows[(size_t)(y - y0)] = (uint16_t)I_StretchSource(y - whole.y, FRAME_HEIGHT, whole.h);

    picture_first_column = x1 > x0 ? I_StretchSource(x0 - whole.x, FRAME_WIDTH, whole.w) : 0;
    picture_last_column = x1 > x0 ? I_StretchSource(x1 - 1 - whole.x, FRAME_WIDTH, whole.w) : -1;
    int32_t longest = 1;
    for (int32_t c = picture_first_column; c <= picture_last_column; ++c)
        longest = picture_runs[c] > longest ? picture_runs[c] : longest;
    picture_stores = (longest + 3) / 4;
    picture_safe_columns = 0;
    for (int32_t c = picture_first_column, at = 0; c <= picture_last_column; ++c) {
        picture_starts[c] = at;
        if (at + 4 * picture_stores <= picture_rect.w)   // true up to some column, then false
            ++picture_safe_columns;
        at += picture_runs[c];
    }
    picture_run = picture_rect.w % FRAME_WIDTH == 0 ? picture_rect.w / FRAME_WIDTH : 0;
    for (int32_t c = 0; picture_run != 0 && c < FRAME_WIDTH; ++c)
        if (picture_runs[c] != picture_run)
            picture_run = 0;

    picture_border_count = 0;
    const SDL_Rect borders[4] = {
        {0, 0, output_w, y0},                    // above
        {0, y1, output_w, output_h - y1},        // below
        {0, y0, x0, y1 - y0},                    // left
        {x1, y0, output_w - x1, y1 - y0},        // right
    };
    for (const SDL_Rect &r : borders)
        if (r.w > 0 && r.h > 0)
            picture_borders[picture_border_count++] = r;
    return true;
}

// One source row through the display palette into a line of the picture.
template <int32_t STORES>
static void ScaleLine(const uint8_t *from, uint32_t *out)
{
    const uint32_t *const colors = display_colors;
    const uint16_t *const runs = picture_runs;
    const int32_t *const starts = picture_starts;
    const int32_t stores = STORES > 0 ? STORES : picture_stores;
    const int32_t safe_end = picture_first_column + picture_safe_columns;
    int32_t c = picture_first_column;
    // The columns in order, four a pass: each column's stores overlap the
    // start of the next one's, which then overwrites them.
    const auto column = [&](const uint8_t *source, int32_t start) {
        const FourPixels four = display_fours[*source];
        uint32_t *const to = out + start;
        for (int32_t k = 0; k < stores; ++k)
            memcpy(to + 4 * k, &four, sizeof(four));
    };
    if (safe_end - c >= 4) {
        const uint8_t *source = from + c, *const last = from + safe_end - 4;
        const int32_t *start = starts + c;
        for (; source <= last; source += 4, start += 4) {
            column(source, start[0]);
            column(source + 1, start[1]);
            column(source + 2, start[2]);
            column(source + 3, start[3]);
        }
        c = (int32_t)(source - from);
    }
    for (; c < safe_end; ++c)
        column(from + c, starts[c]);
    for (; c <= picture_last_column; ++c) {
        const uint32_t v = colors[from[c]];
        uint32_t *const to = out + starts[c];
        for (int32_t k = 0; k < runs[c]; ++k)
            to[k] = v;
    }
}

// The same when each source column makes one output column, or two (a
// picture 640 wide: one store of a pair for each source pixel).
static void ScaleLineOnce(const uint8_t *from, uint32_t *out)
{
    const uint32_t *const colors = display_colors;
    for (int32_t x = 0; x < FRAME_WIDTH; x += 4) {
        out[x] = colors[from[x]];
        out[x + 1] = colors[from[x + 1]];
        out[x + 2] = colors[from[x + 2]];
        out[x + 3] = colors[from[x + 3]];
    }
}

static void ScaleLineTwice(const uint8_t *from, uint32_t *out)
{
    const uint64_t *const pairs = display_pairs;
    for (int32_t x = 0; x < FRAME_WIDTH; x += 4, out += 8) {
        memcpy(out, &pairs[from[x]], 8);
        memcpy(out + 2, &pairs[from[x + 1]], 8);
        memcpy(out + 4, &pairs[from[x + 2]], 8);
        memcpy(out + 6, &pairs[from[x + 3]], 8);
    }
}

// Output rows first .. first + count - 1 of the picture from the 8-bit screen
// into the locked band: each source row converted once, its repeats copied.
static void ScaleRows(int32_t first, int32_t count, uint8_t *pixels, int pitch)
{
    const uint8_t *screen = (const uint8_t *)screen_surface->pixels;
    const uint16_t *const rows = picture_rows.data() + first;
    const size_t row_bytes = (size_t)picture_rect.w * 4;
    int32_t last_row = -1;
    const uint8_t *last = nullptr;
    for (int32_t y = 0; y < count; ++y) {
        uint8_t *to = pixels + (ptrdiff_t)y * pitch;
        const int32_t row = rows[y];
        if (row == last_row) {
            memcpy(to, last, row_bytes);
            last = to;
            continue;
        }
        last_row = row;
        last = to;
        const uint8_t *from = screen + (ptrdiff_t)row * FRAME_WIDTH;
        if (picture_run == 1) {
            ScaleLineOnce(from, (uint32_t *)to);
            continue;
        }
        if (picture_run == 2) {
            ScaleLineTwice(from, (uint32_t *)to);
            continue;
        }
        switch (picture_stores) {
        case 1:  ScaleLine<1>(from, (uint32_t *)to); break;
        case 2:  ScaleLine<2>(from, (uint32_t *)to); break;
        case 3:  ScaleLine<3>(from, (uint32_t *)to); break;
        case 4:  ScaleLine<4>(from, (uint32_t *)to); break;
        default: ScaleLine<0>(from, (uint32_t *)to); break;
        }
    }
}

// The frame scaled here onto the window; with borders, the rest of the output
// in the draw colour, as SDL's clear leaves it. False when it cannot be done.
static bool DrawScaledPicture(bool borders)
{
    SDL_Renderer *renderer = game_window.renderer;
    int w, h;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w < 1 || h < 1)
        return true;   // nothing to draw on
    if (!PreparePicture(w, h))
        return false;

    SDL_SetRenderTarget(renderer, nullptr);
    if (borders && picture_border_count > 0)
        SDL_RenderFillRects(renderer, picture_borders, picture_border_count);
    if (picture_texture == nullptr)
        return true;
    for (int32_t y = 0; y < picture_rect.h; y += picture_band) {
        const int32_t count = picture_rect.h - y < picture_band ? picture_rect.h - y : picture_band;
        const SDL_Rect band = {0, 0, picture_rect.w, count};
        void *pixels;
        int pitch;
        // the lock waits for SDL's copy of the band before
        if (SDL_LockTexture(picture_texture, &band, &pixels, &pitch) != 0)
            return false;
        ScaleRows(y, count, (uint8_t *)pixels, pitch);
        SDL_UnlockTexture(picture_texture);
        const SDL_Rect to = {picture_rect.x, picture_rect.y + y, picture_rect.w, count};
        SDL_RenderCopy(renderer, picture_texture, &band, &to);
    }
    return true;
}

// The frame onto the window by the own scaling when it serves, with SDL's
// logical size set or cleared to suit. False: SDL is to scale it.
static bool DrawOwnScaling(bool borders)
{
    const bool own = ScalesItself();
    if (own == logical_size_set)
        SetLogicalSize(!own);
    if (!own)
        return false;
    if (DrawScaledPicture(borders))
        return true;
    own_scaling_failed = true;
    SetLogicalSize(true);
    return false;
}

// Present steps 6 to 8 without the present itself: palette, blit, texture,
// scaling into the window.
static void RenderFrame()
{
    SDL_Renderer *renderer = game_window.renderer;

    if (palette_changed) {
        UploadPalette();
        palette_changed = false;
        if (vga_porch_flash)
            SDL_SetRenderDrawColor(renderer, DisplayPalette[0].red, DisplayPalette[0].green,
                                   DisplayPalette[0].blue, SDL_ALPHA_OPAQUE);
    }

    if (DrawOwnScaling(true))
        return;

    UpdateFrameTexture();
    SDL_RenderClear(renderer);

    if (smooth_scaling) {
        SDL_SetRenderTarget(renderer, upscaled_texture);
        SDL_RenderCopy(renderer, frame_texture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, upscaled_texture, nullptr, nullptr);
    } else {
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, frame_texture, nullptr, nullptr);
    }
}

static bool WindowIsFullscreen()
{
    // the desktop kind carries the exclusive kind's bit as well
    return (SDL_GetWindowFlags(game_window.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void CreateUpscaledTexture(int32_t force)
{
    SDL_Renderer *renderer = game_window.renderer;

    int w, h;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0)
        I_Error("Failed to get renderer output size: %s", SDL_GetError());

    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        I_Error("CreateUpscaledTexture: SDL_GetRendererInfo() call failed: %s", SDL_GetError());

    UpscaleChoice choice = I_ChooseUpscale(w, h, aspect_height, info.max_texture_width,
                                           info.max_texture_height, max_scaling_buffer_pixels);
    switch (choice.status) {
    case UPSCALE_NO_TEXTURE:
        I_Error("CreateUpscaledTexture: Can't create a texture big enough for the whole screen! "
                "Maximum texture size %dx%d",
                info.max_texture_width, info.max_texture_height);
    case UPSCALE_SMALL_BUDGET:
        I_Error("CreateUpscaledTexture: max_scaling_buffer_pixels too small to create a texture "
                "buffer: %d < %d",
                max_scaling_buffer_pixels, MIN_SCALING_BUFFER_PIXELS);
    case UPSCALE_LIMITED:
        printf("CreateUpscaledTexture: Limited texture size to %dx%d (max %d pixels, max texture "
               "size %dx%d)\n",
               choice.width_factor * FRAME_WIDTH, choice.height_factor * FRAME_HEIGHT,
               max_scaling_buffer_pixels, info.max_texture_width, info.max_texture_height);
        break;
    case UPSCALE_OK:
        break;
    }

    if (choice.width_factor == upscale_width_factor && choice.height_factor == upscale_height_factor
        && force == 0)
        return;

    upscale_width_factor = choice.width_factor;
    upscale_height_factor = choice.height_factor;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, smooth_scaling ? "linear" : "nearest");
    SDL_Texture *texture = SDL_CreateTexture(renderer, window_format, SDL_TEXTUREACCESS_TARGET,
                                             choice.width_factor * FRAME_WIDTH,
                                             choice.height_factor * FRAME_HEIGHT);
    if (texture == nullptr)
        I_Error("CreateUpscaledTexture: Failed to create a %dx%d texture: %s",
                choice.width_factor * FRAME_WIDTH, choice.height_factor * FRAME_HEIGHT,
                SDL_GetError());
    if (upscaled_texture != nullptr)
        SDL_DestroyTexture(upscaled_texture);
    upscaled_texture = texture;
}

//
// Start and close.
//

// The display from the configuration, or display 0 when it is no longer there.
static void CheckVideoDisplay()
{
    int displays = SDL_GetNumVideoDisplays();
    if (displays >= 1 && (video_display < 0 || video_display >= displays)) {
        printf("I_StartVideo: video display #%d is not present; using display #0\n", video_display);
        video_display = 0;
    }
}

static void DestroyRenderer()
{
    // the textures go with their renderer
    if (game_window.renderer != nullptr)
        SDL_DestroyRenderer(game_window.renderer);
    game_window.renderer = nullptr;
    frame_texture = nullptr;
    upscaled_texture = nullptr;
    picture_texture = nullptr;
    picture_output_w = picture_output_h = 0;
    upscale_width_factor = 0;
    upscale_height_factor = 0;
}

void I_StartVideo()
{
    const char *saver = M_GetEnvUtf8("XSCREENSAVER_WINDOW");
    if (saver != nullptr) {
        unsigned int id;
        // a value that is no "0x" number names no window to draw into
        if (sscanf(saver, "0x%x", &id) == 1) {
            char number[30];
            M_FormatBounded(number, sizeof(number), "%i", (int)id);
            setenv("SDL_WINDOWID", number, 1);
        }
    }
    const char *env_driver = getenv("SDL_VIDEODRIVER");
    const bool chosen_driver = (env_driver != nullptr && env_driver[0] != '\0') ||
                               (video_driver != nullptr && video_driver[0] != '\0');
    if (video_driver != nullptr && video_driver[0] != '\0')
        setenv("SDL_VIDEODRIVER", video_driver, 1);

    // registered once, however often the video starts
    SDL_DelEventWatch(I_OnWindowResize, nullptr);
    SDL_AddEventWatch(I_OnWindowResize, nullptr);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
        I_Error("Failed to initialize video: %s", SDL_GetError());
    // Left to itself SDL falls back to a driver that shows nothing, and a
    // window nobody sees cannot be closed either; only a chosen one may.
    if (!chosen_driver && I_DriverShowsNothing(SDL_GetCurrentVideoDriver()))
        I_Error("I_StartVideo: no display to show the game on (SDL found only its '%s' video "
                "driver). Start the game on a desktop, or set SDL_VIDEODRIVER to choose a driver.",
                SDL_GetCurrentVideoDriver());

    if (screensaverMode)
        fullscreen = 1;
    aspect_height = aspect_ratio_correct ? 240 : 200;
    if (window_width < 1 || window_height < 1) {
        window_width = 640;
        window_height = 480;
    }
    I_KeepAspect(&window_width, &window_height, aspect_height);
    CheckVideoDisplay();

    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int32_t w = window_width, h = window_height;
    if (fullscreen) {
        if (fullscreen_width != 0 || fullscreen_height != 0) {
            flags |= SDL_WINDOW_FULLSCREEN;
            w = fullscreen_width;
            h = fullscreen_height;
        } else {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
    }

    // A window without a position of its own goes to the middle of its
    // display, windowed or not.
    WindowOrigin origin = {0, 0};
    SDL_Rect bounds;
    bool have_bounds = false;
    if (SDL_GetDisplayBounds(video_display, &bounds) != 0) {
        fprintf(stderr, "CenterWindow: Failed to read display bounds for display #%d!\n",
                video_display);
    } else {
        have_bounds = true;
        origin = I_CenteredOrigin(bounds.x, bounds.y, bounds.w, bounds.h, w, h);
    }
    WindowOrigin at = {window_position_x, window_position_y};
    if (window_position_x == 0 || window_position_y == 0) {
        window_position_x = origin.x;
        window_position_y = origin.y;
        at = origin;
    } else if (!fullscreen) {
        // A full screen has the mode's size: fitting it would move the
        // window's own place to the display's corner.
        at = FitSavedPosition(w, h);
    }

    if (game_window.window == nullptr) {
        // A desktop full-screen window is made as large as its display, where
        // it is. A window system that does not carry out the full-screen
        // request (an X server without a window manager) would keep a window
        // of the windowed size and place, while the renderer draws for the
        // whole display: only a corner of an overscaled picture would show.
        bool cover_display = have_bounds && (flags & SDL_WINDOW_FULLSCREEN_DESKTOP)
                             == SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (cover_display)
            game_window.window = SDL_CreateWindow("", bounds.x, bounds.y, bounds.w, bounds.h, flags);
        else
            game_window.window = SDL_CreateWindow("", at.x, at.y, w, h, flags);
        if (game_window.window == nullptr)
            I_Error("Error creating window for video startup: %s", SDL_GetError());
        window_format = SDL_GetWindowPixelFormat(game_window.window);
        if (window_format == SDL_PIXELFORMAT_UNKNOWN)
            window_format = SDL_PIXELFORMAT_ARGB8888;
        SDL_SetWindowMinimumSize(game_window.window, FRAME_WIDTH, aspect_height);
        SDL_SetWindowTitle(game_window.window, title_text ? title_text : "");
        SetWindowIcon();
        window_state.window_id = SDL_GetWindowID(game_window.window);
    }

    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(video_display, &mode) != 0)
        I_Error("Could not get display mode for video display #%d: %s", video_display,
                SDL_GetError());

    uint32_t renderer_flags = SDL_RENDERER_TARGETTEXTURE;
    if (qel_vsync && !singletics && mode.refresh_rate >= 1)
        renderer_flags |= SDL_RENDERER_PRESENTVSYNC;
    if (force_software_renderer) {
        qel_vsync = 0;
        renderer_flags = SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE;
    }

    DestroyRenderer();
    SDL_Renderer *renderer = SDL_CreateRenderer(game_window.window, -1, renderer_flags);
    if (renderer == nullptr && !force_software_renderer) {
        renderer = SDL_CreateRenderer(game_window.window, -1,
                                      SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        if (renderer != nullptr)
            force_software_renderer = 1;
    }
    if (renderer == nullptr)
        I_Error("Error creating renderer for screen window: %s", SDL_GetError());
    game_window.renderer = renderer;

    SDL_RendererInfo info;
    software_renderer = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    own_scaling_failed = false;
    SetLogicalSize(true);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);

    // nothing may draw into the old surface once it is gone
    V_SetMainScreen(nullptr);
    if (screen_surface != nullptr)
        SDL_FreeSurface(screen_surface);
    if (color_surface != nullptr)
        SDL_FreeSurface(color_surface);

    screen_surface = SDL_CreateRGBSurface(0, FRAME_WIDTH, FRAME_HEIGHT, 8, 0, 0, 0, 0);
    if (screen_surface == nullptr || screen_surface->pitch != FRAME_WIDTH)
        I_Error("I_StartVideo: Failed to create the 8-bit screen: %s", SDL_GetError());
    SDL_FillRect(screen_surface, nullptr, 0);

    int bpp;
    Uint32 rmask, gmask, bmask, amask;
    SDL_PixelFormatEnumToMasks(window_format, &bpp, &rmask, &gmask, &bmask, &amask);
    color_surface = SDL_CreateRGBSurface(0, FRAME_WIDTH, FRAME_HEIGHT, bpp, rmask, gmask, bmask, amask);
    if (color_surface == nullptr)
        I_Error("I_StartVideo: Failed to create the colour screen: %s", SDL_GetError());
    SDL_FillRect(color_surface, nullptr, 0);
    if (window_pixel_format != nullptr)
        SDL_FreeFormat(window_pixel_format);
    window_pixel_format = bpp == 32 ? SDL_AllocFormat(window_format) : nullptr;

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    frame_texture = SDL_CreateTexture(renderer, window_format, SDL_TEXTUREACCESS_STREAMING,
                                      FRAME_WIDTH, FRAME_HEIGHT);
    if (frame_texture == nullptr)
        I_Error("I_StartVideo: Failed to create the frame texture: %s", SDL_GetError());
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1", SDL_HINT_OVERRIDE);
    CreateUpscaledTexture(1);
    SDL_FillRect(screen_surface, nullptr, 0);

    const char *palette_name = DEH_LookupString("PLAYPAL");
    int32_t lump = W_GetNumForName(palette_name);
    if (W_LumpLength(lump) < PALETTE_BYTES)
        I_Error("I_StartVideo: %s is %d bytes, too short for a palette", M_EscapedText(palette_name).c_str(),
                W_LumpLength(lump));
    I_ApplyPalette((const uint8_t *)W_CacheLumpNum(lump, ZONE_CACHE), 1);
    UploadPalette();

    I_UpdateMouseGrab();
    if (fullscreen && !screensaverMode && qel_startup_delay > 0)
        I_SleepMs((uint32_t)qel_startup_delay);

    uint8_t *pixels = (uint8_t *)screen_surface->pixels;
    V_SetMainScreen(pixels);
    memset(pixels, 0, FRAME_PIXELS);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    video_up = true;
}

void I_CloseVideo()
{
    if (!video_up)
        return;
    if (!screensaverMode) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_GetRelativeMouseState(nullptr, nullptr);
    }
    mouse_grabbed = false;
    SDL_DelEventWatch(I_OnWindowResize, nullptr);
    DestroyRenderer();
    if (window_pixel_format != nullptr)
        SDL_FreeFormat(window_pixel_format);
    window_pixel_format = nullptr;
    if (game_window.window != nullptr)
        SDL_DestroyWindow(game_window.window);
    game_window.window = nullptr;
    window_state.window_id = 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_up = false;
}

//
// Presenting.
//

void I_BeginFrameDraw()
{
    drawing_frame = true;
}

static void DrawTicDots(uint8_t *screen)
{
    uint32_t tics = I_TicsSinceStart();
    int32_t fresh = (int32_t)(tics - tic_dots_last);
    tic_dots_last = tics;
    int32_t lit = fresh > 0 ? (fresh < TIC_DOT_COUNT ? fresh : TIC_DOT_COUNT) : 0;
    for (int32_t k = 0; k < TIC_DOT_COUNT; ++k)
        screen[TIC_DOT_ROW_START + 4 * k] = k < lit ? 255 : 0;
}

static void CountFrame()
{
    ++fps_frames;
    ++I_FramesPresented;
    uint32_t now = I_MillisecondsSinceStart();
    uint32_t span = now - fps_last_ms;
    if (span >= 250) {
        I_MeasuredFps = (int32_t)((int64_t)fps_frames * 1000 / span);
        fps_frames = 0;
        fps_last_ms = now;
    }
}

void I_PresentFrame()
{
    if (!video_up)
        return;
    presenting = true;

    if (window_state.resize_pending) {
        uint32_t rested = SDL_GetTicks() - window_state.resize_time;
        if ((int64_t)rested <= (int64_t)qel_resize_delay) {
            presenting = false;
            return;
        }
        if (!WindowIsFullscreen()) {
            int w, h;
            SDL_GetWindowSize(game_window.window, &w, &h);
            I_KeepAspect(&w, &h, aspect_height);
            window_width = w;
            window_height = h;
            SDL_SetWindowSize(game_window.window, w, h);
        }
        CreateUpscaledTexture(0);
        window_state.resize_pending = 0;
        palette_changed = true;
    }

    I_UpdateMouseGrab();

    uint8_t *screen = (uint8_t *)screen_surface->pixels;
    if (tic_dots)
        DrawTicDots(screen);

    CountFrame();

    if (DiskActivityBytes > DISK_ACTIVITY_THRESHOLD)
        V_DrawDiskIcon(screen);
    DiskActivityBytes = 0;

    RenderFrame();
    SDL_RenderPresent(game_window.renderer);

    if (qel_uncapped_fps && !singletics)
        I_PaceFrame();

    if (disk_icon_drawn)
        V_RestoreDiskIcon(screen);
    presenting = false;
}

void I_ShowFrame()
{
    if (video_up && !noblit)
        I_PresentFrame();
    drawing_frame = false;
}

void I_PresentScreenDirect()
{
    if (video_up && !noblit) {
        presenting = true;
        I_UpdateMouseGrab();
        if (!DrawOwnScaling(false)) {
            UpdateFrameTexture();
            SDL_SetRenderTarget(game_window.renderer, nullptr);
            SDL_RenderCopy(game_window.renderer, frame_texture, nullptr, nullptr);
        }
        SDL_RenderPresent(game_window.renderer);
        presenting = false;
    }
    drawing_frame = false;
}

void I_FrameStartHook()
{
}

void I_ApplyVSync()
{
    if (game_window.renderer != nullptr)
        SDL_RenderSetVSync(game_window.renderer, qel_vsync);
}

void I_CopyScreenTo(uint8_t *buffer)
{
    memcpy(buffer, ScreenBuffer, FRAME_PIXELS);
}

int I_OnWindowResize(void *, SDL_Event *event)
{
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_RESIZED)
        return 0;
    if (endTextMode) {
        TS_RefreshScreen();
    } else if (video_up && !noblit && !drawing_frame && !presenting) {
        // a frame half drawn, or a present SDL is inside, waits for its own present
        I_PresentFrame();
    }
    return 0;
}

void I_UpdateMouseGrab()
{
    if (screensaverMode) {
        mouse_grabbed = false;
        return;
    }
    if (game_window.window == nullptr)
        return;

    bool wanted = window_state.focused
                  && (WindowIsFullscreen()
                      || (use_mouse && !nomouse && !nograbmouse && grabmouse
                          && (grab_query == nullptr || grab_query())));

    if (wanted && !mouse_grabbed) {
        SDL_SetRelativeMouseMode(SDL_TRUE);
        SDL_GetRelativeMouseState(nullptr, nullptr);
        mouse_grabbed = true;
    } else if (!wanted && mouse_grabbed) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_GetRelativeMouseState(nullptr, nullptr);
        int w, h;
        SDL_GetWindowSize(game_window.window, &w, &h);
        SDL_WarpMouseInWindow(game_window.window, w - 16, h - 16);
        SDL_GetRelativeMouseState(nullptr, nullptr);
        mouse_grabbed = false;
    }
}

//
// Screenshots.
//

void I_GetRendererOutputSize(int32_t *width, int32_t *height)
{
    int w = 0, h = 0;
    if (video_up && SDL_GetRendererOutputSize(game_window.renderer, &w, &h) != 0)
        w = h = 0;
    *width = w;
    *height = h;
}

bool I_ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t *rgba,
                        int32_t pitch)
{
    if (!video_up || width < 1 || height < 1)
        return false;
    RenderFrame();
    SDL_Rect rect = {x, y, width, height};
    return SDL_RenderReadPixels(game_window.renderer, &rect, SDL_PIXELFORMAT_RGBA32, rgba, pitch) == 0;
}

//
// Frame pacing.
//

// Microseconds in a count of the performance counter, without the overflow
// of counts times a million.
static uint64_t CounterToMicroseconds(uint64_t count)
{
    uint64_t frequency = perf_frequency != 0 ? perf_frequency : SDL_GetPerformanceFrequency();
    return count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}

int32_t I_TicFraction(uint32_t ms)
{
    return (int32_t)((uint64_t)ms * 35 % 1000 * 65536 / 1000);
}

void I_PaceFrame()
{
    if (qel_fpslimit > 34) {
        const uint64_t target = 1000000u / (uint32_t)qel_fpslimit;
        uint64_t elapsed;
        for (;;) {
            uint64_t counter = perf_counter();
            if (!limiter_started) {
                limiter_started = true;
                limiter_start = counter;
                elapsed = 0;
            } else {
                elapsed = CounterToMicroseconds(counter - limiter_start);
            }
            if (elapsed - limiter_last_us >= target)
                break;
            uint64_t remaining = limiter_last_us + target - elapsed;
            // whole milliseconds asleep; the last one is spent reading the counter
            if (remaining > 1000)
                I_SleepMs((uint32_t)((remaining - 1000) / 1000));
        }
        limiter_last_us = elapsed;
    }

    // the first reading of the clock takes its base and gives 0
    I_FractionalTic = I_TicFraction(I_MillisecondsSinceStart());
}

void I_SetPerformanceCounter(uint64_t (*counter)())
{
    perf_counter = counter ? counter : SdlPerformanceCounter;
    limiter_started = false;
    limiter_start = 0;
    limiter_last_us = 0;
}

void I_ForceSdlScaling(bool on)
{
    sdl_scaling_forced = on;
}

void I_ResetPacingForTest()
{
    limiter_started = false;
    limiter_start = 0;
    limiter_last_us = 0;
    fps_frames = 0;
    fps_last_ms = 0;
    I_MeasuredFps = 0;
    I_FramesPresented = 0;
    I_FractionalTic = 0;
    tic_dots_last = 0;
}
