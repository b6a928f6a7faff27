// Widget core, signals, desktop and event loop.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "plat_shell.h"
#include "textui_fixture.h"

// Records what callbacks and hooks do and compares the record with the expected order. Signal
// tests append to this list while a notification runs, including callbacks that free the sender or
// subscribe more. Desktop tests check stacking, focus, painting and the help link, and run the
// real event loop with a timer that ends it from inside. The lists and the tick counter are
// shared, so a test resets the one it uses before it starts.
static std::vector<std::string> calls;

// The name comes in as a void pointer to a string literal; the const_cast at the subscriptions is
// harmless because it is only read here.
static void Record(TextWidget *, void *name)
{
    calls.push_back(static_cast<const char *>(name));
}

// Closing the window also frees the button whose notification is still running, the hardest case
// for the notifier.
static void CloseTheWindow(TextWidget *, void *window)
{
    calls.push_back("close");
    TS_WindowClose(static_cast<TextWindow *>(window));
}

// The size check lets only the first run after a clear subscribe, so repeated calls do not pile up
// subscriptions.
static void SubscribeMore(TextWidget *w, void *)
{
    calls.push_back("first");
    if (calls.size() == 1)
        TS_Subscribe(w, "pressed", Record, const_cast<char *>("added"));
}

TEST(Signals, CallbackThatFreesItsWidgetEndsTheNotification)
{
    TF_OpenScreen();
    calls.clear();
    TextWindow *window = TS_WindowCreate("Closing");
    Button *button = TS_ButtonCreate("Close me");
    TS_TableAdd(&window->table, &button->widget);
    TS_Subscribe(&button->widget, "pressed", Record, const_cast<char *>("before"));
    TS_Subscribe(&button->widget, "pressed", CloseTheWindow, window);
    TS_Subscribe(&button->widget, "pressed", Record, const_cast<char *>("after"));
    // Callbacks run in the order subscribed. The second one frees the button together with its
    // subscriptions, so "after" must not be reached and the button may not be used from here on.
    TS_Notify(&button->widget, "pressed");   // the button is gone afterwards (checked by ASan)
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "close"}));
    EXPECT_EQ(TS_DesktopTop(), nullptr);
}

TEST(Signals, SubscriptionMadeDuringANotificationIsCalledInIt)
{
    TF_OpenScreen();
    calls.clear();
    Button *button = TS_ButtonCreate("b");
    TS_Subscribe(&button->widget, "pressed", SubscribeMore, nullptr);
    // Must stay silent, which shows that callbacks are picked by signal name.
    TS_Subscribe(&button->widget, "changed", Record, const_cast<char *>("other signal"));
    TS_Notify(&button->widget, "pressed");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
    TS_WidgetFree(&button->widget);
}

TEST(Desktop, RaiseAndLowerMoveOneStep)
{
    TF_OpenScreen();
    TextWindow *a = TS_WindowCreate("A");
    TextWindow *b = TS_WindowCreate("B");
    TextWindow *c = TS_WindowCreate("C");
    EXPECT_EQ(TS_DesktopTop(), c);
    EXPECT_TRUE(TS_WindowWidget(c)->focused);
    EXPECT_FALSE(TS_WindowWidget(b)->focused);
    EXPECT_EQ(TS_DesktopRaise(c), 0);   // already the top
    EXPECT_EQ(TS_DesktopLower(a), 0);   // already the bottom
    // The order goes from a b c to a c b, and focus follows the window on top. Lowering b later
    // restores a b c, so closing c brings b up again.
    EXPECT_EQ(TS_DesktopRaise(b), 1);
    EXPECT_EQ(TS_DesktopTop(), b);
    EXPECT_TRUE(TS_WindowWidget(b)->focused);
    EXPECT_FALSE(TS_WindowWidget(c)->focused);
    EXPECT_EQ(TS_DesktopLower(b), 1);
    EXPECT_EQ(TS_DesktopTop(), c);
    EXPECT_TRUE(TS_WindowWidget(c)->focused);
    TS_WindowClose(c);
    EXPECT_EQ(TS_DesktopTop(), b);
    EXPECT_TRUE(TS_WindowWidget(b)->focused);
    EXPECT_EQ(TS_DesktopWindow(0), a);
}

TEST(Desktop, WindowStackIsBounded)
{
    TF_OpenScreen();
    std::vector<TextWindow *> windows;
    // Three more than the stack holds; the count must stop at the limit.
    for (int i = 0; i < TS_MAX_WINDOWS + 3; i++)
        windows.push_back(TS_WindowCreate(nullptr));
    EXPECT_EQ(TS_DesktopWindowCount(), TS_MAX_WINDOWS);
    for (TextWindow *w : windows)
        TS_WindowClose(w);
    EXPECT_EQ(TS_DesktopWindowCount(), 0);
}

static std::vector<std::string> opened;

// Stands in for the shell, so that a test notes the target instead of opening a page.
static void RecordOpen(const char *target)
{
    opened.push_back(target);
}

TEST(Desktop, HelpKeyOpensTheWindowsPage)
{
    TF_OpenScreen();
    PLAT_SetShellOpenHook(RecordOpen);
    opened.clear();
    TextWindow *window = TS_WindowCreate("Help");
    EXPECT_EQ(TF_PaintedRow(0, 71, 9), "         ");      // no page, no hint
    TS_WindowSetHelpUrl(window, "https://example.org/setup");
    EXPECT_EQ(TF_PaintedRow(0, 71, 9), " F1=Help ");
    EXPECT_EQ(TF_Attr(72, 0), 0x7f);
    TF_Keys({KEY_F1});
    // Puts the mouse inside the hint, which spans columns 71 to 79, both to light it and to aim
    // the click below.
    TS_SetFakeMouseCell(75, 0);
    EXPECT_EQ(TF_PaintedRow(0, 71, 9), " F1=Help ");
    EXPECT_EQ(TF_Attr(74, 0), 0x07);                     // hint lit under the mouse
    TF_Keys({TS_MOUSE_LEFT});
    // F1 and the click each open the page, hence the same entry twice.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/setup", "https://example.org/setup"}));
    TS_WindowSetHelpUrl(window, "file:///etc/passwd");   // not a web page: refused
    TF_Keys({KEY_F1});
    // Still the two entries from before: the refused target did not reach the hook.
    EXPECT_EQ(opened.size(), 2u);
    PLAT_SetShellOpenHook(nullptr);
}

TEST(Desktop, PaintShowsTitleAndWindows)
{
    TF_OpenScreen();
    TS_DesktopSetTitle("QEL Setup");
    TextWindow *window = TS_WindowCreate("Main");
    TS_TableAdd(&window->table, &TS_LabelCreate("Hello")->widget);
    TS_DesktopPaint();
    EXPECT_EQ(TF_Row(0, 0, 11), " QEL Setup ");
    EXPECT_EQ(TF_Char(5, 5), 177);
    // the title bar, the label on its own row, the action bar; shadow right and below
    const std::string dump = TF_Dump();
    // A dump row is 80 characters and a line break, so row 10, column 27 is at 10 x 81 + 27.
    EXPECT_EQ(dump.substr(10 * 81 + 27, 27), "|          Main           |") << dump;
    EXPECT_EQ(dump.substr(12 * 81 + 27, 27), "| Hello                   |") << dump;
    EXPECT_EQ(dump.substr(14 * 81 + 27, 27), "| ESC=Close  ENTER=Select |") << dump;
    // The window covers columns 27 to 53, so column 54 is the first one in its shadow.
    EXPECT_EQ(TF_Attr(54, 12), 0x08);
    EXPECT_EQ(TF_Attr(29, 16), 0x08);
}

static void PushEscape()
{
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    ev.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&ev);
}

static int timer_runs;

// Sends the ESC through SDL's queue on the third tick, so the loop closes the window as it would
// for a real key.
static void CountTimer(void *)
{
    if (++timer_runs == 3)
        PushEscape();
}

TEST(Desktop, LoopEndsWhenTheLastWindowCloses)
{
    TF_OpenScreen();
    // A leftover ESC would close the window before the third tick.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    TS_WindowCreate("Only");
    timer_runs = 0;
    TS_SetLoopTimer(CountTimer, nullptr, 5);
    TS_RunEventLoop();   // ESC after the third tick closes the window
    TS_SetLoopTimer(nullptr, nullptr, 0);
    // Exactly 3: no tick may follow once the last window is gone.
    EXPECT_EQ(timer_runs, 3);
    EXPECT_EQ(TS_DesktopTop(), nullptr);
}

static void StopSoon(void *)
{
    if (++timer_runs == 2)
        TS_StopEventLoop();
}

TEST(Desktop, StopEndsTheLoopAfterItsWait)
{
    TF_OpenScreen();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    TS_WindowCreate("Stays");
    timer_runs = 0;
    TS_SetLoopTimer(StopSoon, nullptr, 5);
    TS_RunEventLoop();
    TS_SetLoopTimer(nullptr, nullptr, 0);
    EXPECT_EQ(timer_runs, 2);
    // Stopping ends the loop but closes nothing, unlike the ESC in the test before.
    EXPECT_NE(TS_DesktopTop(), nullptr);
}

TEST(Desktop, CodePageChart)
{
    TF_OpenScreen();
    TS_ShowCodePageChart();
    // Code 0 is drawn as a NUL, which would end a string literal, so it is appended as a
    // character.
    EXPECT_EQ(TF_Row(0, 0, 4), std::string("00 ") + '\0');
    // The high digit picks the row and the low digit the column, 5 cells per entry: 0x41 is on row
    // 4 at column 1 x 5, and 0xFF on row 15 at column 75.
    EXPECT_EQ(TF_Row(4, 5, 4), "41 A");
    EXPECT_EQ(TF_Row(15, 75, 4), "FF \xff");
}
