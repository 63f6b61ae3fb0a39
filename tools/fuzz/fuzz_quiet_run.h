#pragma once

// The run a fuzz target reads in: the options as the settings are when it opens, and sinks that
// keep nothing, so that no message box is shown and nothing goes to "karvo.log" (numbered
// messages are logged whatever the warning level; a target left outside a run filled the log
// of the folder it ran in). Open it once the input's settings are made.

#include <string>
#include <string_view>

#include "platform/current_run.h"

namespace fuzzrun
{

class QuietMessages final : public MessageSink
{
public:
    // The texts are copied, so that a message built from freed or unterminated memory is seen
    // by the sanitizers.
    void Message(const RunMessage& message) override { m_last = message.text; }
    void Log(int, std::string_view line) override { m_last.assign(line); }
    void Status(std::string_view text) override { m_last.assign(text); }
    bool Ask(std::string_view) override { return false; }

private:
    std::string m_last;
};

class QuietRun
{
public:
    QuietRun() : m_scope(Handles()) {}

private:
    static RunHandles Handles()
    {
        static QuietMessages s_messages;
        RunHandles handles = CurrentRun();
        handles.messages = &s_messages;
        return handles;
    }

    CurrentRunScope m_scope;
};

} // namespace fuzzrun
