/*
 * Puts the window's questions to the user through Qt's standard dialogs and hands links to the
 * desktop. The dialogs are modal, so a call returns only when its box has been closed, with the
 * answer as its result. The class keeps no state between calls.
 */
#include "ui/window/window_prompts.h"

#include "ui/window/window_strings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>

void Prompts::Inform(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, WindowString::Text(WindowString::AppTitle), text);
}

QMessageBox::StandardButton Prompts::Ask(QWidget* parent, const QString& text,
                                         QMessageBox::StandardButtons buttons)
{
    return QMessageBox::information(parent, WindowString::Text(WindowString::AppTitle), text,
                                    buttons);
}

QString Prompts::BrowseFolder(QWidget* parent, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, QString(), start, QFileDialog::ShowDirsOnly);
}

QStringList Prompts::OpenFiles(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, title, QDir::currentPath(), filter);
}

QString Prompts::SaveFile(QWidget* parent, const QString& filter, const QString& suffix)
{
    // Built by hand because the static save function takes no default suffix. With suffix "txt", a
    // typed name "list" comes back as "list.txt". Only the path is returned; no file is created
    // here.
    QFileDialog dialog(parent, QString(), QDir::currentPath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    {
        return QString();
    }
    return dialog.selectedFiles().first();
}

bool Prompts::OpenLink(const QUrl& link)
{
    return QDesktopServices::openUrl(link);
}

void Prompts::About(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    box.setWindowTitle(QObject::tr("About Karvo"));
    box.setIconPixmap(QPixmap(QStringLiteral(":/karvo/karvo.png")));
    // Set outright, so Qt does not have to guess from the text whether it is rich or plain.
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
