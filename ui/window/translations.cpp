/*
 * Finds and installs the translators for one language index. The two file-level pointers own what
 * is installed, so InstallWindowTranslation first takes both out and then searches the folders in
 * order for the window's file. Qt's own texts follow only when that file was loaded.
 */
#include "ui/window/translations.h"

#include "ui/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace
{

std::unique_ptr<QTranslator> s_window; // the window's texts
std::unique_ptr<QTranslator> s_qt;     // Qt's own texts

void Remove(std::unique_ptr<QTranslator>& translator)
{
    if (translator)
    {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
}

} // namespace

QStringList TranslationFolders()
{
    QStringList folders;
    // cleanPath drops a final slash and doubled ones, so two spellings of one folder compare equal
    // and it is searched once.
    const auto add = [&folders](const QString& folder)
    {
        const QString path = QDir::cleanPath(folder) + u'/';
        if (!folders.contains(path))
        {
            folders.append(path);
        }
    };
    add(QString::fromUtf8(Settings().szHomeDir) + QStringLiteral("trans"));
    // applicationDirPath needs an application object; without one only the home folder is listed.
    if (QCoreApplication::instance() != nullptr)
    {
        add(QCoreApplication::applicationDirPath() + QStringLiteral("/trans"));
    }
    return folders;
}

QString TranslationFileName(int index)
{
    if (index <= 0)
    {
        return QString();
    }
    if (index >= kLanguageCount)
    {
        return QStringLiteral("language.qm");
    }
    return QString::fromUtf8(LanguageAt(index).name) + QStringLiteral(".qm");
}

QString InstallWindowTranslation(int index)
{
    Remove(s_window);
    Remove(s_qt);
    const QString name = TranslationFileName(index);
    if (name.isEmpty())
    {
        return QString();
    }
    QString loaded;
    for (const QString& folder : TranslationFolders())
    {
        const QString path = folder + name;
        auto translator = std::make_unique<QTranslator>();
        // A file that exists but does not load does not end the search; the next folder is tried.
        if (QFileInfo::exists(path) && translator->load(path))
        {
            // The application does not take ownership, so s_window must keep the translator alive
            // while it is installed.
            QCoreApplication::installTranslator(translator.get());
            s_window = std::move(translator);
            loaded = path;
            break;
        }
    }
    // An index past the language table has no isoCode to look up, so "language.qm" comes without
    // Qt's texts.
    if (loaded.isEmpty() || index >= kLanguageCount)
    {
        return loaded;
    }
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + QString::fromUtf8(LanguageAt(index).isoCode),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    {
        QCoreApplication::installTranslator(qt.get());
        s_qt = std::move(qt);
    }
    return loaded;
}
