/*
 * Checks the outlets in use when nothing was installed, then that a recorder replaces them while
 * it lives. Callers reach an outlet through the Current functions, so a replacement takes effect
 * without their knowing.
 */
#include "platform/outlets.h"

#include "tests/support/outlet_recorder.h"

#include <gtest/gtest.h>

#include <string>

TEST(Outlets, DefaultsWriteOneLineToStandardError)
{
    testing::internal::CaptureStderr();
    CurrentMessageOutlet().Show("Err: Cannot open file [x]");
    CurrentStatusOutlet().Show("Wrn: File a is already renamed\r\n");
    // Standard error is not a terminal here: status and progress write nothing.
    CurrentProgressOutlet().Start(0, 10);
    CurrentProgressOutlet().Advance(1);
    CurrentProgressOutlet().Finish();
    // The message outlet ends its text with one LF of its own. A CRLF already at the end is
    // replaced and not doubled, as the second capture shows.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Err: Cannot open file [x]\n");
    testing::internal::CaptureStderr();
    CurrentMessageOutlet().Show("Wrn: File a is already renamed\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Wrn: File a is already renamed\n");
}

TEST(Outlets, RecorderStandsInAndPutsTheDefaultsBack)
{
    {
        // The inner scope ends the recorder's life before the checks below, which compare
        // addresses to see that the very same default objects are back.
        OutletRecorder recorder;
        EXPECT_EQ(&CurrentProgressOutlet(), static_cast<ProgressOutlet*>(&recorder));
        CurrentMessageOutlet().Show("box");
        CurrentStatusOutlet().Show("status");
        CurrentProgressOutlet().Start(2, 5);
        CurrentProgressOutlet().Advance(3);
        CurrentProgressOutlet().Finish();
        EXPECT_EQ(recorder.messages, std::vector<std::string>{"box"});
        EXPECT_EQ(recorder.statuses, std::vector<std::string>{"status"});
        EXPECT_EQ(recorder.progress,
                  (std::vector<std::string>{"start 2 5", "advance 3", "finish"}));
    }
    EXPECT_EQ(&CurrentMessageOutlet(), &StderrMessageOutlet());
    EXPECT_EQ(&CurrentStatusOutlet(), &StderrStatusOutlet());
    EXPECT_EQ(&CurrentProgressOutlet(), &StderrProgressOutlet());
}
