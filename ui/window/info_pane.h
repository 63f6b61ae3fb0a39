#pragma once

// The information pane: the texts of the entry last chosen in the entry list (name, video mode,
// genre, comment, file names) and, with the screenshot option, its title-screen and in-game
// pictures in two 192 x 192 slots. The pictures are decoded off the window's thread; when the
// choice moves on before a decode ends, its result is dropped, so the last choice always wins
// and moving through the list never waits for a file.

#include "ui/info_text.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class QLabel;

class CInfoBar final : public QWidget
{
    Q_OBJECT

public:
    explicit CInfoBar(QWidget* parent = nullptr);
    ~CInfoBar() override;

    // Shows `texts`; with `screenshots` the two files are decoded (in the background) into the
    // slots, else the slots are cleared and not painted.
    void Show(const InfoTexts& texts, bool screenshots, const std::array<std::string, 2>& files);

    // The slots as painted now (null images for slots that show grey), and whether the pane
    // paints slots at all.
    [[nodiscard]] const QImage& SlotImage(int slot) const { return m_images[slot]; }
    [[nodiscard]] bool SlotsShown() const { return m_shown; }
    // The label of a text control: 0 name, 1 video mode, 2 genre, 3 comment, 4 files.
    [[nodiscard]] QLabel* TextLabel(int index) const { return m_texts[index]; }
    // Where a slot is painted.
    [[nodiscard]] QPoint SlotPosition(int slot) const;
    // The number of decodes asked for whose result has not come back yet.
    [[nodiscard]] int PendingDecodes() const { return m_pending; }

    QSize sizeHint() const override;

signals:
    // A decode for the current choice ended and the slots show its result.
    void ScreenshotsShown();
    // A file did not decode (for the log).
    void ScreenshotMissing(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A decode asked for, and what it gave.
    struct Decode
    {
        quint64 generation = 0;
        std::array<std::string, 2> files;
        std::array<QImage, 2> images;
        std::array<bool, 2> decoded{false, false};
    };
    // The decoding thread: takes the decodes in the order they were asked for and hands each
    // result back through m_done.
    void DecodeLoop();
    // On the window's thread: shows the results handed back, oldest first.
    Q_INVOKABLE void TakeDecoded();
    void Deliver(const Decode& done);

    std::array<QLabel*, 5> m_texts{};
    std::array<QImage, 2> m_images;
    bool m_shown = false;
    int m_pending = 0;
    quint64 m_generation = 0;
    std::atomic<quint64> m_latest{0}; // the generation of the latest choice
    // Both ways through queues of our own under one mutex, so that everything a decode carries
    // is handed over in a way a thread checker sees (Qt's thread pool and event queue
    // synchronise in code it cannot look into).
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Decode> m_asked; // under m_mutex
    std::deque<Decode> m_done;  // under m_mutex
    bool m_closing = false;     // under m_mutex
    std::thread m_decoder;      // started at the first decode
};
