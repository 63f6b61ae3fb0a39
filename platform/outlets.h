#pragma once

// The places the engine reports to without knowing about any window: a message box, the first
// pane of a status bar and a progress window. The program installs its own outlets when it has a
// window; without one, the defaults write to standard error. Tests install recorders.
//
// Outlets are not owned by this layer: whoever installs one keeps it alive until it is replaced.
// Everything runs on the one user-interface thread; nothing here is locked.

#include <cstdint>
#include <string_view>

// A modal message box with a single OK button. Show() returns when the user has closed it.
class MessageOutlet
{
public:
    virtual ~MessageOutlet() = default;
    virtual void Show(std::string_view text) = 0;
};

// The first pane of the main window's status bar.
class StatusOutlet
{
public:
    virtual ~StatusOutlet() = default;
    virtual void Show(std::string_view text) = 0;
};

// The progress window driven by the folder walk: Start opens it with a position and a total
// (64 bits wide, so a walk of any size shows every step), Advance moves it forward, Finish closes
// it again. Reading tells how far the file in hand has been read while a large one is read (in
// bytes of its content); by default it is not shown.
class ProgressOutlet
{
public:
    virtual ~ProgressOutlet() = default;
    virtual void Start(std::uint64_t position, std::uint64_t total) = 0;
    virtual void Advance(std::uint64_t steps) = 0;
    virtual void Finish() = 0;
    virtual void Reading(std::uint64_t done, std::uint64_t total) { (void)done, (void)total; }
};

// A modal question with a Yes and a No button. Ask() returns true for Yes, once the user has
// answered.
class QuestionOutlet
{
public:
    virtual ~QuestionOutlet() = default;
    virtual bool Ask(std::string_view text) = 0;
};

// The outlets in use; never null (the defaults stand in when none is installed).
MessageOutlet& CurrentMessageOutlet();
QuestionOutlet& CurrentQuestionOutlet();
StatusOutlet& CurrentStatusOutlet();
ProgressOutlet& CurrentProgressOutlet();

// Install an outlet (null puts the default back); returns the one installed before, or null when
// that was the default.
MessageOutlet* SetMessageOutlet(MessageOutlet* outlet);
QuestionOutlet* SetQuestionOutlet(QuestionOutlet* outlet);
StatusOutlet* SetStatusOutlet(StatusOutlet* outlet);
ProgressOutlet* SetProgressOutlet(ProgressOutlet* outlet);

// The defaults, usable on their own: the message box text goes to standard error as one line;
// the status text and the progress line are written to standard error only when it is a
// terminal. The question is put on standard error and answered by a line from standard input
// when standard input is a terminal ("y" or "yes" in any case is Yes, anything else No);
// otherwise it is not put at all and the answer is No, so that a run nobody watches never waits.
MessageOutlet& StderrMessageOutlet();
QuestionOutlet& TerminalQuestionOutlet();
StatusOutlet& StderrStatusOutlet();
ProgressOutlet& StderrProgressOutlet();
