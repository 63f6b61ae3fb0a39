#pragma once

// Tools, "Check for new version": one HTTP GET of the version file on the version server,
// asynchronous so the window keeps working, ended by a time-out when the server does not answer.

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
#include <QNetworkReply>

class VersionCheck final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        NewVersion,   // the announced text is greater than the own text
        NoNewVersion, // it is not
        NoConnection, // no answer, no server, or the file is not there
    };
    Q_ENUM(Outcome)

    explicit VersionCheck(QObject* parent = nullptr);
    ~VersionCheck() override;

    // Starts the request for http://<host>/files/karvo/version.txt; a check still running is
    // dropped first. An invalid host name ends at once with NoConnection (through Finished, after
    // returning). At most 512 bytes of the answer are read.
    void Start(const QString& host, const QString& ownText, int timeoutMilliseconds = 5000);

    [[nodiscard]] bool Running() const { return m_reply != nullptr; }

signals:
    // `announced` is the text the server gave (without its final line ends), empty without one.
    void Finished(VersionCheck::Outcome outcome, const QString& announced);

private:
    void ReadSome();
    void Done();

    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_received;
    QString m_own;
    bool m_full = false;
};
