#pragma once
// The message dialogs of both programs. They go through the prompt seam (prompt.h), so code
// without widgets can ask questions and tests can answer them.
#include "prompt.h"

#include <QString>

// Shows the dialog and gives the result of the button pressed. The button whose result equals
// defaultResult is the default and has the focus (none when no button matches).
ModalResult MessageDialog(const QString &caption, const QString &msg, PromptKind kind, int helpContext,
                          ModalResult defaultResult, unsigned buttons);
// "Confirm" question with Yes (default) and No; true only for Yes.
bool Confirm(const QString &msg);
// Error box with one OK button. The programs pass the caption "Feilboð".
void ShowErrorDialog(const QString &msg, const QString &caption);
// Information box "Upplýsing" with one OK button.
void ShowInfoDialog(const QString &msg);

// Opens a file or address with the desktop (DesktopOpener); when nothing takes it, the plain box
// "Sorry, either you do not have your Internet Explorer properly configured, or some other
// error." and false.
bool OpenDocument(const QString &fileName);
