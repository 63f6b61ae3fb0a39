/*
 * Fetches a short text over HTTP and compares it with the program's own version text. Start sends
 * the request, ReadSome collects the answer up to the limit, and Done judges it and emits
 * Finished. m_reply is set only while a request is going, and a new Start drops the old one
 * without a Finished.
 */
#include "ui/window/version_check.h"

#include "ui/version_text.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

VersionCheck::VersionCheck(QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
}

VersionCheck::~VersionCheck()
{
    // abort() emits finished, so the reply is disconnected first; otherwise Done would run during
    // destruction.
    if (m_reply)
    {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void VersionCheck::Start(const QString& host, const QString& ownText, int timeoutMilliseconds)
{
    if (m_reply)
    {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_received.clear();
    m_full = false;
    m_own = ownText;
    const QByteArray hostText = host.toUtf8();
    if (!IsValidVersionHost(std::string_view(hostText.constData(), hostText.size())))
    {
        // Queued, so the caller gets Finished only after Start has returned, as with a real
        // request.
        QMetaObject::invokeMethod(
            this, [this] { emit Finished(Outcome::NoConnection, QString()); },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(
        QUrl(QStringLiteral("http://") + host + QString::fromLatin1(kVersionFilePath)));
    request.setTransferTimeout(timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Karvo"));
    m_reply = m_manager->get(request);
    m_reply->setReadBufferSize(kVersionTextLimit);
    connect(m_reply, &QNetworkReply::readyRead, this, &VersionCheck::ReadSome);
    connect(m_reply, &QNetworkReply::finished, this, &VersionCheck::Done);
}

void VersionCheck::ReadSome()
{
    if (!m_reply)
        return;
    // With 500 bytes held and a limit of 512, at most 12 more are taken.
    const qint64 room = static_cast<qint64>(kVersionTextLimit) - m_received.size();
    if (room > 0)
        m_received += m_reply->read(room);
    if (m_received.size() >= static_cast<qsizetype>(kVersionTextLimit) && !m_full)
    {
        // Enough: the rest of a long answer is never read.
        m_full = true;
        // abort() emits finished, which leads into Done; m_full must be set by then.
        m_reply->abort();
    }
}

void VersionCheck::Done()
{
    if (!m_reply)
        return;
    // Cleared before Finished is emitted, so a slot sees Running() as false and may call Start
    // again. deleteLater is needed because the reply is still emitting its signal.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // After a full read the reply carries the error of our own abort(), so the error test applies
    // only to answers that ended by themselves.
    if (!m_full)
    {
        const qint64 room = static_cast<qint64>(kVersionTextLimit) - m_received.size();
        if (room > 0 && reply->bytesAvailable() > 0)
            m_received += reply->read(room);
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        {
            emit Finished(Outcome::NoConnection, QString());
            return;
        }
    }
    const std::string announced =
        AnnouncedVersionText(std::string_view(m_received.constData(), m_received.size()));
    const QByteArray own = m_own.toUtf8();
    const bool newer = IsNewerVersion(announced, std::string_view(own.constData(), own.size()));
    emit Finished(newer ? Outcome::NewVersion : Outcome::NoNewVersion,
                  QString::fromUtf8(announced.data(), static_cast<qsizetype>(announced.size())));
}
