#include "ui/window/window_main.h"

#include "ui/settings.h"
#include "ui/window/main_frame.h"
#include "ui/window/translations.h"
#include "ui/window/window_strings.h"

#include <QApplication>

extern "C" int KarvoWindowMain(const char* programName)
{
    // Qt reads none of Karvo's own options: the program's command line was parsed already.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programName), nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(WindowString::Text(WindowString::AppTitle));
    QApplication::setApplicationVersion(QStringLiteral("3.66"));
    (void)InstallWindowTranslation(Settings().iLanguage);
    CMainFrame frame;
    frame.show();
    frame.Start(true);
    (void)frame.FirstStart();
    return QApplication::exec();
}
