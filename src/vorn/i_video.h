// Video output and frame pacing: the SDL window and renderer that show the
// 320x200 8-bit screen scaled into a resizable window, the palette upload, the
// mouse grab, deferred window resizes, the measured frame rate, the tic dots,
// the disk-activity icon, and the frame limiter that paces the uncapped frame
// rate and yields the fraction of the current tic for interpolation.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

// Settings of the video output (bound by I_BindVideoSettings and the
// product's settings); defaults before the configuration file is read.
extern int         use_mouse;                  // 1: the mouse is in use
extern int         fullscreen;                 // 1; forced on as a screensaver
extern int         video_display;              // 0: display of a full-screen window
extern int         aspect_ratio_correct;       // 1: 320x240 picture instead of 320x200
extern int         smooth_scaling;             // 0: present through the upscaled texture
extern int         integer_scaling;            // 0: whole multiples only
extern int         vga_porch_flash;            // 0: the border shows palette colour 0
extern int         fullscreen_width;           // 0 } either non-zero: exclusive full
extern int         fullscreen_height;          // 0 } screen at that size
extern int         force_software_renderer;    // 0; set when only software works
extern int         max_scaling_buffer_pixels;  // 16000000: upscaled texture budget
extern int         window_width;               // 640 } kept in the picture's
extern int         window_height;              // 480 } proportion
extern int         grabmouse;                  // 1
extern const char *video_driver;               // "": SDL_VIDEODRIVER when not empty
extern int         window_position_x;          // 0 } 0 in either: computed at
extern int         window_position_y;          // 0 } start and saved
extern int         qel_vsync;                  // 1; cleared with the software renderer
extern int         qel_uncapped_fps;           // 0: frame limiter and tic fraction
extern int         qel_fpslimit;               // 60; below 35: no limit
extern int         qel_startup_delay;          // 35 ms after starting full screen
extern int         qel_resize_delay;           // 35 ms a resize must rest

// The game's window and renderer; null until the video starts. The end-text
// screen hands them to the text screen.
struct GameWindow {
    SDL_Window   *window;
    SDL_Renderer *renderer;
};
extern GameWindow game_window;

// 16.16 fraction (0..65535) of the current 35 Hz tic, updated by every present
// with the uncapped frame rate on.
extern int32_t  I_FractionalTic;
// Frames per second over the last quarter-second measurement.
extern int32_t  I_MeasuredFps;
extern int32_t &frameRateCounter;   // the same figure, for the FPS widget
extern uint32_t I_FramesPresented;  // frames presented since start

// Set by I_DetectScreensaverMode when run as a screensaver: always full
// screen, no mouse grab, no sound, no end-text screen.
extern bool screensaverMode;
// Set by the end-text screen: a window resize redraws the text screen instead
// of the game screen.
extern bool endTextMode;
// "-nomouse": the event pump ignores the mouse as well.
extern bool nomouse;

// Set-up before I_StartVideo. The icon is width x height 32-bit pixels
// 0xRRGGBBAA in native byte order, kept by pointer.
void I_SetTitleText(const char *text);
void I_SetIconImage(const void *pixels, int32_t width, int32_t height);
void I_SetMouseGrabQuery(bool (*query)());
void I_SetTicDots(bool on);
void I_DetectScreensaverMode();
void I_ParseVideoArgs();

// The program's own 128x128 window icon in the form I_SetIconImage takes.
constexpr int32_t ICON_SIZE = 128;
const uint32_t *I_ProgramIcon();
// Gives the window a 32-bit picture (red in the top byte) as its icon.
void I_ApplyWindowIcon(SDL_Window *window, const void *pixels, int32_t width, int32_t height);

// Creates the window (kept when it exists), renderer, surfaces and textures,
// loads the palette and shows a black screen. May run again.
void I_StartVideo();
bool I_VideoIsUp();

// Called by the main loop after its tics have run, before it draws: until the
// frame is shown, a resize seen by the window event watch does not present the
// half-drawn screen. I_ShowFrame and I_PresentScreenDirect end the frame.
void I_BeginFrameDraw();

void I_ShowFrame();            // I_PresentFrame unless video is down or "-noblit"
void I_PresentFrame();         // the full present with palette, icon, limiter
void I_PresentScreenDirect();  // cheap present while a demo fast-forwards
void I_FrameStartHook();       // first in every main-loop pass; does nothing
void I_ApplyVSync();           // qel_vsync, at once
void I_UpdateMouseGrab();
void I_CopyScreenTo(uint8_t *buffer);   // the 64000 bytes of the main screen
void I_CloseVideo();           // exit function, also on a fatal error

// (Re)creates the upscaled texture for the renderer's output size; with force
// 0 it keeps a texture whose factors still fit.
void CreateUpscaledTexture(int32_t force);

// The window event watch: a window resize redraws at once (the text screen in
// end-text mode, else the game screen). Always returns 0.
int I_OnWindowResize(void *userdata, SDL_Event *event);

// Screenshots: the renderer's output size in pixels (0 x 0 before video is
// up), and the shown picture read back as 4-byte red, green, blue, alpha
// pixels. The frame is drawn again for the read, before any present, since the
// buffer of a presented frame is undefined. False when nothing could be read.
void I_GetRendererOutputSize(int32_t *width, int32_t *height);
bool I_ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                        uint8_t *rgba, int32_t pitch);

// Aspect height of the picture: 240 with aspect_ratio_correct, else 200.
int32_t I_AspectHeight();

//
// The size arithmetic, offered to the event pump and to tests.
//

// Keeps width x height in the proportion 320 : aspect height, shrinking the
// side that is too long (the height is rounded up).
void I_KeepAspect(int32_t *width, int32_t *height, int32_t aspect_height);

// The part of an output that the logical size fills, as in letterboxing.
void I_FilledArea(int32_t *width, int32_t *height, int32_t aspect_height);

// Picture rectangle on an output of the given size, as SDL's renderer places
// the frame for a logical size of 320 x aspect height: letterboxed, and with
// integer scaling a whole multiple (at least 1x, so it may reach past the
// output). It can fall a pixel short of SDL's viewport, as SDL's copy does.
struct VideoRect {
    int32_t x, y, w, h;
};
VideoRect I_PictureRect(int32_t output_width, int32_t output_height, int32_t aspect_height,
                        bool integer_scale);
// The source pixel SDL's nearest-neighbour stretch of `from` pixels to `to`
// takes for pixel i.
int32_t I_StretchSource(int32_t i, int32_t from, int32_t to);

// Factors of the upscaled texture. A maximum texture size of 0 means no limit.
enum UpscaleStatus : int32_t {
    UPSCALE_OK           = 0,
    UPSCALE_LIMITED      = 1,   // lowered below the wanted factors (a message is due)
    UPSCALE_NO_TEXTURE   = 2,   // no texture of 320x200 fits the maximum texture size
    UPSCALE_SMALL_BUDGET = 3,   // budget below 64000 pixels
};
struct UpscaleChoice {
    int32_t       width_factor;
    int32_t       height_factor;
    UpscaleStatus status;
};
UpscaleChoice I_ChooseUpscale(int32_t output_width, int32_t output_height, int32_t aspect_height,
                              int32_t max_texture_width, int32_t max_texture_height,
                              int32_t pixel_budget);

// SDL's video drivers that put no picture on any screen.
bool I_DriverShowsNothing(const char *driver);

// Origin of a window of width x height on a display with the given bounds.
struct WindowOrigin {
    int32_t x, y;
};
WindowOrigin I_CenteredOrigin(int32_t display_x, int32_t display_y, int32_t display_w,
                              int32_t display_h, int32_t width, int32_t height);
// A window at (x, y) that lies whole on one of the displays stays; otherwise
// it takes the nearest position where it fits on one, centred on an axis
// where it is larger than that display. No display: it stays.
WindowOrigin I_FitWindowOrigin(int32_t x, int32_t y, int32_t width, int32_t height,
                               const VideoRect *displays, int32_t count);

//
// Frame pacing, offered to tests.
//

// The limiter and the tic fraction (present step 9): waits until the frame
// limit allows the next frame, then updates I_FractionalTic.
void I_PaceFrame();
// ((ms x 35) mod 1000) x 65536 / 1000: the part of the tic passed at ms.
int32_t I_TicFraction(uint32_t ms);

// For tests: replace the performance counter (nullptr: SDL's); forgets the
// limiter's start. The sleeps go through I_SleepMs.
void I_SetPerformanceCounter(uint64_t (*counter)());
// For tests: forget the limiter, frame-rate count and tic dots.
void I_ResetPacingForTest();

// For tests and benchmarks: present through SDL's own stretch of the 320x200
// frame (as with a renderer or pixel format the own scaling does not serve).
void I_ForceSdlScaling(bool on);
