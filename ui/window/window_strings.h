#pragma once

// The window's own texts, each under its number: the title, menu prompts, status-pane formats,
// message-box texts and dialog titles. One table, so a translation or a test finds every text
// in one place. The numbered engine messages (engine/messages.h) keep their own table.

#include <QString>

namespace WindowString
{
// Numbers of the texts. Texts the program has always had without a number of their own are
// numbered from 62000 up.
enum Id : int
{
    DocumentString = 128,
    AppTitle = 57344,
    Ready = 57345,
    SystemsCount = 61205,
    EntriesCount = 61206,
    DisplayedCount = 61207,
    FilesSaved = 61209,
    NoDatabase = 61210,
    KeepHaveList = 61211,
    NoAuthor = 61212,
    MailLink = 61214,
    NoMailer = 61215,
    InfoSystem = 61216,
    InfoAuthor = 61217,
    SelectUpdate = 61218,
    InvalidLanguage = 61219,
    NewVersion = 61220,
    CannotConnect = 61221,
    RunInEmulator = 61222,
    MissingFiles = 61223,
    NoEmulator = 61224,
    DatabaseMissing = 62000,
    SomethingWrong = 62001,
    Connecting = 62002,
    NoNewVersion = 62003,
    StartTitle = 62004,
    UpdateFilter = 62005,
    TextFilter = 62006,
    ListTitle = 62007,
    QuickFilter = 62008,
    Completeness = 62009,
    RunStopped = 62010,
    RunFinished = 62011,
    RunLabel = 62012,
    UpdateDone = 62013,
    CannotWrite = 62014,
};

// The text of string `id` in the language of the installed translation (see translations.h),
// with its printf conversions as they are, or an empty string.
[[nodiscard]] QString Text(int id);

// Text `id` with its conversions (%s, %u, %d) replaced in order by `args`.
[[nodiscard]] QString Format(int id, const QStringList& args);

// The prompt shown in status pane 0 while the menu item with command id `id` is highlighted,
// or an empty string when the item has none.
[[nodiscard]] QString Prompt(int id);
} // namespace WindowString
