/*
 * Checks that the event queue hands events back in the order they were posted, gives null when
 * empty and drops posts when full. The queue is a global ring shared by the tests, so each test
 * clears it before posting.
 */
#include <gtest/gtest.h>

#include "d_event.h"

static InputEvent Key(int32_t code)
{
    return InputEvent{EV_KEYDOWN, code, 0, 0, 0};
}

TEST(EventQueue, ReadsEventsInPostedOrderThenNone)
{
    D_ClearEventQueue();
    EXPECT_EQ(D_NextQueuedEvent(), nullptr);

    InputEvent a = Key('a'), quit = {EV_QUIT, 0, 0, 0, 0};
    D_PostEvent(&a);
    D_PostEvent(&quit);

    InputEvent *first = D_NextQueuedEvent();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, EV_KEYDOWN);
    EXPECT_EQ(first->data1, 'a');
    InputEvent *second = D_NextQueuedEvent();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->type, EV_QUIT);
    EXPECT_EQ(D_NextQueuedEvent(), nullptr);
}

TEST(EventQueue, HoldsAtMost63UnreadAndDropsLaterPosts)
{
    D_ClearEventQueue();
    // Nothing is read during these 64 posts: events 0 to 62 come back, and the one numbered 63 is
    // lost.
    for (int32_t i = 0; i < 64; ++i) {
        InputEvent e = Key(i);
        D_PostEvent(&e);
    }
    for (int32_t i = 0; i < 63; ++i) {
        InputEvent *e = D_NextQueuedEvent();
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->data1, i);
    }
    EXPECT_EQ(D_NextQueuedEvent(), nullptr) << "the 64th post must be dropped";

    // Once read, the slots take posts again.
    InputEvent e = Key(99);
    D_PostEvent(&e);
    ASSERT_NE(D_NextQueuedEvent(), nullptr);
}

TEST(EventQueue, KeepsOrderAcrossTheRingsWrap)
{
    D_ClearEventQueue();
    int32_t next_read = 0;
    // Post 5, read 3, repeatedly, so the indices pass 63 several times.
    for (int32_t posted = 0, round = 0; round < 50; ++round) {
        for (int k = 0; k < 5; ++k, ++posted) {
            InputEvent e = Key(posted);
            D_PostEvent(&e);
        }
        for (int k = 0; k < 3; ++k) {
            InputEvent *e = D_NextQueuedEvent();
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(e->data1, next_read++);
        }
        // Each round leaves 2 more unread. Round 30 starts with 58, peaks at 63, the most the
        // queue holds, and ends at 60; draining here keeps later posts from being dropped.
        if (posted - next_read >= 60) {
            while (InputEvent *e = D_NextQueuedEvent())
                ASSERT_EQ(e->data1, next_read++);
        }
    }
    // After 250 posts the index must have wrapped and still lie inside the ring.
    EXPECT_GE(event_queue.write_index, 0);
    EXPECT_LT(event_queue.write_index, EVENT_QUEUE_SIZE);
}
