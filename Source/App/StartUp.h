// The program's start: one instance per user, identity, icon and style, then the main window.
#pragma once

class QApplication;

/// Sets the version, names, domain, window icon and style sheet of the program on `app`.
void setApplicationIdentity(QApplication& app);

/// The whole of `main`: returns 0 when another instance runs, else the event loop's exit code.
int runDrevik(int argc, char** argv);
