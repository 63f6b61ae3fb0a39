/*
 * Links the option dialogs' text fields to the desktop's pickers and keeps folder texts in one
 * form, with "/" at the end. A browse button is only built here; the caller connects it, and
 * PickInto then runs a picker and writes the answer into the field. An empty optional stands for a
 * cancelled picker throughout.
 */
#include "ui/window/dialog_support.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

#include "ui/settings.h"

std::optional<QString> StandardFolderBrowser(QWidget* parent, const QString& start)
{
    QString from = start;
    // Stopping at one character keeps the root folder "/" from becoming an empty text.
    while (from.size() > 1 && (from.endsWith(u'/') || from.endsWith(u'\\')))
    {
        from.chop(1);
    }
    const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), from);
    if (chosen.isEmpty())
    {
        return std::nullopt;
    }
    // The root folder comes back already ending in "/", so a second one must not be added.
    return chosen.endsWith(u'/') ? chosen : chosen + u'/';
}

std::optional<QString> StandardFilePicker(QWidget* parent, const QString& start)
{
    const QString chosen = QFileDialog::getOpenFileName(parent, QString(), start);
    if (chosen.isEmpty())
    {
        return std::nullopt;
    }
    return QFileInfo(chosen).absoluteFilePath();
}

// An empty text stays empty rather than becoming "/", which would name the root folder. "C:\Sets"
// becomes "C:/Sets/".
std::string FolderText(std::string_view typed)
{
    std::string text(typed);
    for (char& c : text)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    if (!text.empty() && text.back() != '/')
    {
        text += '/';
    }
    return text;
}

void ReportSettingsNotWritten(QWidget* parent)
{
    QMessageBox::warning(parent, QStringLiteral("Karvo"),
                         QCoreApplication::translate("Settings", "The settings could not be "
                                                                 "written to %1.")
                             .arg(QString::fromStdString(SettingsFilePath())));
}

QToolButton* BrowseButton(QWidget* parent, const char* name, const QString& what)
{
    const QString tip =
        what.isEmpty()
            ? QCoreApplication::translate("Settings", "Choose the folder in a folder dialog")
            : what;
    // The parent widget owns the button and deletes it, so callers must not.
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(tip);
    button->setToolTip(tip);
    return button;
}

// The start text is taken by value so that the home folder can replace it when it is empty.
void PickInto(QWidget* parent, QLineEdit* edit, const FolderBrowser& pick, QString start)
{
    if (start.isEmpty())
    {
        start = FromSettings(Settings().szHomeDir);
    }
    if (const std::optional<QString> chosen = pick(parent, start))
    {
        edit->setText(*chosen);
    }
}
