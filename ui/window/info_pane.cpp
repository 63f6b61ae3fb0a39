#include "ui/window/info_pane.h"

#include "ui/screenshot.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace
{

// The slot's display image as a picture the pane can paint (an own copy of the pixels).
QImage ToImage(const DisplayImage& display)
{
    const QImage view(display.bits.get(), kDisplaySize, kDisplaySize,
                      static_cast<qsizetype>(kDisplayRowBytes), QImage::Format_BGR888);
    // The view borrows the pixels of the display image, which ends with DecodeSlot; the copy owns
    // its pixels and can travel to another thread.
    return view.copy();
}

// Decodes one screenshot file and fits it into the slot; a null image when it does not decode.
QImage DecodeSlot(const std::string& path, bool& decoded)
{
    decoded = false;
    std::optional<DecodedImage> image = DecodePng(path);
    if (!image)
    {
        return {};
    }
    decoded = true;
    // With a slot of 192 pixels the flag is true for a picture 256 wide and false for one 160
    // wide.
    std::optional<DisplayImage> display =
        BuildDisplayImage(*image, image->width > static_cast<std::uint32_t>(kDisplaySize));
    // `decoded` stays true when just this second step fails: the slot turns grey, but the file is
    // not reported as missing.
    return display ? ToImage(*display) : QImage();
}

} // namespace

CInfoBar::CInfoBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoBar"));
    auto* layout = new QGridLayout(this);
    const InfoTexts initial = InitialInfoTexts();
    const std::string* values[] = {&initial.name, &initial.videoMode, &initial.genre,
                                   &initial.comment, &initial.files};
    const char* names[] = {"game", "videoMode", "genre", "comment", "files"};
    for (int i = 0; i < 5; ++i)
    {
        m_texts[i] = new QLabel(QString::fromStdString(*values[i]), this);
        m_texts[i]->setObjectName(QString::fromLatin1(names[i]));
        m_texts[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_texts[i]->setWordWrap(i == 0 || i == 3 || i == 4);
    }
    m_texts[4]->setFrameShape(QFrame::Box);
    m_texts[4]->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(m_texts[0], 0, 0);
    layout->addWidget(m_texts[1], 1, 0);
    layout->addWidget(m_texts[2], 2, 0);
    layout->addWidget(m_texts[3], 3, 0);
    layout->addWidget(new QLabel(tr("More Stuff"), this), 4, 0);
    layout->addWidget(new QLabel(tr("Even More Stuff"), this), 5, 0);
    layout->addWidget(m_texts[4], 0, 1, 6, 1);
    layout->setRowStretch(6, 1);
    // The text columns end before the first slot; the slots are painted to their right.
    const int columnWidth = std::max(80, (SlotPosition(0).x() - 24) / 2);
    for (int column = 0; column < 2; ++column)
    {
        layout->setColumnMinimumWidth(column, columnWidth);
    }
    for (QLabel* label : m_texts)
    {
        label->setMaximumWidth(columnWidth);
    }
    layout->setColumnStretch(2, 1);
    setMinimumSize(SlotPosition(1).x() + kDisplaySize + 8, SlotPosition(1).y() + kDisplaySize + 8);
}

CInfoBar::~CInfoBar()
{
    // A decode in hand ends; those not begun are dropped. A result handed back but not taken
    // goes with the object (Qt drops the calls queued to it).
    m_latest.store(~quint64{0});
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        m_asked.clear();
    }
    m_wake.notify_all();
    if (m_decoder.joinable())
    {
        m_decoder.join();
    }
}

void CInfoBar::DecodeLoop()
{
    for (;;)
    {
        Decode decode;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_asked.empty(); });
            if (m_closing)
            {
                return;
            }
            decode = std::move(m_asked.front());
            m_asked.pop_front();
        }
        // A choice that has moved on is not decoded at all.
        if (m_latest.load() == decode.generation)
        {
            for (int slot = 0; slot < 2; ++slot)
            {
                decode.images[slot] = DecodeSlot(decode.files[slot], decode.decoded[slot]);
            }
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done.push_back(std::move(decode));
        }
        // Called by name: Qt's own code makes and runs the queued call, which carries nothing.
        QMetaObject::invokeMethod(this, "TakeDecoded", Qt::QueuedConnection);
    }
}

void CInfoBar::TakeDecoded()
{
    for (;;)
    {
        Decode done;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_done.empty())
            {
                return;
            }
            done = std::move(m_done.front());
            m_done.pop_front();
        }
        Deliver(done);
    }
}

QPoint CInfoBar::SlotPosition(int slot) const
{
    // The slots are placed in dialog base units of the system font, which is never narrower
    // than 8 pixels a unit; a smaller unit would let the two 192-pixel slots overlap.
    const ScreenshotPoint point =
        ScreenshotPosition(slot == 0 ? ScreenshotSlot::Title : ScreenshotSlot::InGame,
                           std::max(8, fontMetrics().averageCharWidth()));
    return {point.x, point.y};
}

QSize CInfoBar::sizeHint() const
{
    const QSize texts = QWidget::sizeHint();
    return {std::max(texts.width(), SlotPosition(1).x() + kDisplaySize + 8),
            std::max(texts.height(), SlotPosition(1).y() + kDisplaySize + 8)};
}

void CInfoBar::Show(const InfoTexts& texts, bool screenshots,
                    const std::array<std::string, 2>& files)
{
    const std::string* values[] = {&texts.name, &texts.videoMode, &texts.genre, &texts.comment,
                                   &texts.files};
    for (int i = 0; i < 5; ++i)
    {
        m_texts[i]->setText(QString::fromStdString(*values[i]));
    }
    const quint64 generation = ++m_generation;
    m_latest.store(generation);
    m_shown = screenshots;
    if (!screenshots || files[0].empty())
    {
        // Without pictures (or without a standard name) the slots keep nothing.
        if (!screenshots)
        {
            m_images = {};
        }
        update();
        return;
    }
    ++m_pending;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        Decode decode;
        decode.generation = generation;
        decode.files = files;
        m_asked.push_back(std::move(decode));
    }
    m_wake.notify_one();
    if (!m_decoder.joinable())
    {
        m_decoder = std::thread([this] { DecodeLoop(); });
    }
}

void CInfoBar::Deliver(const Decode& done)
{
    --m_pending;
    if (done.generation != m_generation)
    {
        return;
    }
    for (int slot = 0; slot < 2; ++slot)
    {
        m_images[slot] = done.images[slot];
        if (!done.decoded[slot])
        {
            emit ScreenshotMissing(QString::fromStdString(done.files[slot]));
        }
    }
    update();
    emit ScreenshotsShown();
}

void CInfoBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_shown)
    {
        return;
    }
    QPainter painter(this);
    for (int slot = 0; slot < 2; ++slot)
    {
        const QPoint at = SlotPosition(slot);
        if (m_images[slot].isNull())
        {
            painter.fillRect(QRect(at, QSize(kDisplaySize, kDisplaySize)),
                             QColor(kDisplayFill, kDisplayFill, kDisplayFill));
        }
        else
        {
            painter.drawImage(at, m_images[slot]);
        }
    }
}
