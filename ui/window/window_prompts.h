#pragma once

// Every question the window puts to the user through a standard dialog: message boxes, the
// folder browser, the open and save dialogs. The main window asks through one Prompts object,
// so that tests can answer in place of a user (ScriptedPrompts in tests/window).

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

class Prompts
{
public:
    virtual ~Prompts() = default;
    // A message box with an OK button and the information icon.
    virtual void Inform(QWidget* parent, const QString& text);
    // A message box with `buttons`; returns the button chosen (Cancel when it is closed).
    virtual QMessageBox::StandardButton Ask(QWidget* parent, const QString& text,
                                            QMessageBox::StandardButtons buttons);
    // The folder browser starting at `start`; an empty result means cancelled.
    virtual QString BrowseFolder(QWidget* parent, const QString& start);
    // The open dialog for existing files (several may be chosen), in the home folder; empty when
    // cancelled.
    virtual QStringList OpenFiles(QWidget* parent, const QString& title, const QString& filter);
    // The save dialog, in the home folder (not where the last dialog was: a listing saved into
    // the incoming folder would be the next run's unknown file); an existing file is overwritten
    // without asking. Empty when cancelled.
    virtual QString SaveFile(QWidget* parent, const QString& filter, const QString& suffix);
    // Opens `link` with the desktop's handler; false when none took it.
    virtual bool OpenLink(const QUrl& link);
    // The About box (rich text), OK only.
    virtual void About(QWidget* parent, const QString& text);
};
