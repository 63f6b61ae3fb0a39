#include "ui/window/mail_link.h"

QString MailAddress(const QString& author, const QString& fallback)
{
    if (author.trimmed().isEmpty())
    {
        return QString();
    }
    const qsizetype open = author.indexOf(u'<');
    if (open < 0)
    {
        return fallback;
    }
    const qsizetype close = author.indexOf(u'>', open + 1);
    const QString address =
        close < 0 ? author.mid(open + 1) : author.mid(open + 1, close - open - 1);
    return address.trimmed();
}

QUrl MailLink(const QString& address, const QString& manufacturer, const QString& system)
{
    // The link follows "mailto:%s?subject=Karvo dbase: %s %s"; the address and the subject are
    // encoded so that no character of a database's texts can add a header or a recipient.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address, QUrl::DecodedMode);
    const QString subject = QStringLiteral("Karvo dbase: %1 %2").arg(manufacturer, system);
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                 QUrl::StrictMode);
    return url;
}
