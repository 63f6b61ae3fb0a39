#pragma once

// The e-mail link to a database's author: the address between "<" and ">" of the author text
// (or everything after a "<" without a ">"; a fallback address when the text has no "<"),
// the subject naming the manufacturer and the system, every part percent-encoded.

#include <QString>
#include <QUrl>

// The address of `author`, or `fallback` when the text has no "<". Empty when `author` is.
[[nodiscard]] QString MailAddress(const QString& author, const QString& fallback);

// The "mailto:" link for `address` with the subject "Karvo dbase: <manufacturer> <system>".
[[nodiscard]] QUrl MailLink(const QString& address, const QString& manufacturer,
                            const QString& system);
