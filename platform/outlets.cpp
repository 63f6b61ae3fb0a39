#include "platform/outlets.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

// Writes text and a line end to standard error, dropping a trailing line end of the text so that
// texts which carry their own do not leave empty lines behind.
void WriteLine(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    {
        text.remove_suffix(1);
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

class StderrMessage final : public MessageOutlet
{
public:
    void Show(std::string_view text) override { WriteLine(text); }
};

class TerminalQuestion final : public QuestionOutlet
{
public:
    bool Ask(std::string_view text) override
    {
        if (isatty(STDIN_FILENO) != 1)
        {
            return false;
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        {
            text.remove_suffix(1);
        }
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputs(" [y/N] ", stderr);
        std::fflush(stderr);
        std::string answer;
        int c = std::fgetc(stdin);
        for (; c != EOF && c != '\n'; c = std::fgetc(stdin))
        {
            if (c != ' ' && c != '\t' && c != '\r')
            {
                answer += static_cast<char>(c | 0x20);
            }
        }
        if (c == EOF)
        {
            // The input ended without a line end (Ctrl-D): end the prompt's line ourselves so
            // that later output starts on a line of its own.
            std::fputc('\n', stderr);
        }
        return answer == "y" || answer == "yes";
    }
};

// Status texts only help someone watching: they are left out of redirected output.
class StderrStatus final : public StatusOutlet
{
public:
    void Show(std::string_view text) override
    {
        if (isatty(STDERR_FILENO) == 1)
        {
            WriteLine(text);
        }
    }
};

class StderrProgress final : public ProgressOutlet
{
public:
    void Start(std::uint64_t position, std::uint64_t total) override
    {
        m_position = position;
        m_total = total;
        m_shown = -1;
        m_reading = -1;
        m_active = isatty(STDERR_FILENO) == 1;
        Draw();
    }

    void Advance(std::uint64_t steps) override
    {
        m_position += steps;
        if (m_reading >= 0)
        {
            m_reading = -1;
            m_shown = -1; // the file's share goes from the line
        }
        Draw();
    }

    // While a large file is read, its share read so far follows the count of files.
    void Reading(std::uint64_t done, std::uint64_t total) override
    {
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        if (!m_active || percent == m_reading)
        {
            return;
        }
        m_reading = percent;
        m_shown = -1;
        Draw();
    }

    void Finish() override
    {
        if (m_active)
        {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
        m_active = false;
    }

private:
    void Draw()
    {
        if (!m_active)
        {
            return;
        }
        const int percent =
            m_total == 0
                ? 100
                : static_cast<int>((m_position > m_total ? m_total : m_position) * 100 / m_total);
        if (percent == m_shown && m_position != m_total)
        {
            return;
        }
        m_shown = percent;
        std::fprintf(stderr, "\r%3d%% (%llu of %llu)", percent,
                     static_cast<unsigned long long>(m_position),
                     static_cast<unsigned long long>(m_total));
        if (m_reading >= 0)
        {
            std::fprintf(stderr, ", this file %d%%", m_reading);
        }
        std::fputs("\033[K", stderr);
        std::fflush(stderr);
    }

    std::uint64_t m_position = 0;
    std::uint64_t m_total = 0;
    int m_shown = -1;
    int m_reading = -1; // the share of the file in hand read, while a large one is read
    bool m_active = false;
};

MessageOutlet* s_message = nullptr;
QuestionOutlet* s_question = nullptr;
StatusOutlet* s_status = nullptr;
ProgressOutlet* s_progress = nullptr;

template <typename T> T* Swap(T*& slot, T* outlet)
{
    T* before = slot;
    slot = outlet;
    return before;
}

} // namespace

MessageOutlet& StderrMessageOutlet()
{
    static StderrMessage s_outlet;
    return s_outlet;
}

QuestionOutlet& TerminalQuestionOutlet()
{
    static TerminalQuestion s_outlet;
    return s_outlet;
}

StatusOutlet& StderrStatusOutlet()
{
    static StderrStatus s_outlet;
    return s_outlet;
}

ProgressOutlet& StderrProgressOutlet()
{
    static StderrProgress s_outlet;
    return s_outlet;
}

MessageOutlet& CurrentMessageOutlet()
{
    return s_message != nullptr ? *s_message : StderrMessageOutlet();
}

QuestionOutlet& CurrentQuestionOutlet()
{
    return s_question != nullptr ? *s_question : TerminalQuestionOutlet();
}

StatusOutlet& CurrentStatusOutlet()
{
    return s_status != nullptr ? *s_status : StderrStatusOutlet();
}

ProgressOutlet& CurrentProgressOutlet()
{
    return s_progress != nullptr ? *s_progress : StderrProgressOutlet();
}

MessageOutlet* SetMessageOutlet(MessageOutlet* outlet)
{
    return Swap(s_message, outlet);
}

QuestionOutlet* SetQuestionOutlet(QuestionOutlet* outlet)
{
    return Swap(s_question, outlet);
}

StatusOutlet* SetStatusOutlet(StatusOutlet* outlet)
{
    return Swap(s_status, outlet);
}

ProgressOutlet* SetProgressOutlet(ProgressOutlet* outlet)
{
    return Swap(s_progress, outlet);
}
