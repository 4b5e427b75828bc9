/*
 * Starts the program: it takes the per-user lock through QtSingleApplication, sets the
 * application's identity (resources, version, names, domain, icon, style sheet) and, unless
 * another instance of this user already runs, shows the main window and runs the event loop.
 */
#include "StartUp.h"

#include "Drevik3.h"
#include "QtSingleApplication.h"

#include <Dialogs.h>
#include <Settings.h>

#include <zmplatform/windows.h>

#include <QFile>
#include <QIcon>
#include <QUrl>

static void initResources()
{
    // The resources live in a static library, whose registration the linker would otherwise drop.
    Q_INIT_RESOURCE(Drevik3);
}

void setApplicationIdentity(QApplication& app)
{
    initResources();
    app.setApplicationVersion(QStringLiteral("3.0.0.4"));
    app.setApplicationName(QStringLiteral("Drevik"));
    // The organization domain is the host part of the configured website setting.
    app.setOrganizationDomain(QUrl(settingEndpointWebsite()).host());
    app.setOrganizationName(QStringLiteral("Quarn, Inc."));
    app.setWindowIcon(QIcon(QStringLiteral(":/Drevik3/Resources/drevik.ico")));

    QFile styleSheet(QStringLiteral(":/Drevik3/style.css"));
    QString style;
    // If the resource cannot be opened, an empty style sheet is applied.
    if (styleSheet.open(QIODevice::ReadOnly)) {
        style = QString::fromUtf8(styleSheet.readAll());
        styleSheet.close();
    }
    app.setStyleSheet(style);
}

int runDrevik(int argc, char** argv)
{
    // Only exists under the program's name for the process's lifetime; nothing decides by it.
    CreateMutexW(nullptr, FALSE, L"Drevik");
    QtSingleApplication app(argc, argv, true);
    setApplicationIdentity(app);

    // A second start only reports the open instance and returns 0.
    if (app.isRunning()) {
        Dialogs::information(nullptr, QStringLiteral("Drevik"),
                             QStringLiteral("An instance of the Drevik application is already open."),
                             QMessageBox::Ok);
        return 0;
    }

    int result = 0;
    {
        Drevik3 window(nullptr);
        window.show();
        result = app.exec();
    }
    return result;
}
