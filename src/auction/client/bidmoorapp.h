#pragma once
// The start of Bidmoor, kept out of main.cpp so it can be read and tested like the rest.
#include <QStringList>

// Every program argument (argument 0 included) whose lower-case text contains "debug" sets the
// flag to whether the text after its first ':' (at most 100 characters, trimmed, lower case) is
// "true"; the last such argument wins.
bool ParseDebugFlag(const QStringList &arguments);

// The application title "Ririrazevedezerazuv 2.0" becomes the application's name, so every plain
// message box carries it as caption, whichever layer shows it. It is deliberately not made the
// display name: the window system would append that to every window's caption.
void SetApplicationTitle();

// The application with the debug flag from the arguments and its title, the hidden main
// window, the message loop.
int RunBidmoor(int &argc, char **argv);
