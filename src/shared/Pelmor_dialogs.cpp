/*
 * Builds a PromptRequest from the arguments and hands it to the current Prompter, so every box
 * here goes through that seam and a test prompter can answer it. The other functions only fix the
 * caption, kind, buttons and default of MessageDialog.
 */
#include "Pelmor_dialogs.h"

#include "seams.h"

#include <QCoreApplication>

ModalResult MessageDialog(const QString &caption, const QString &msg, PromptKind kind, int helpContext,
                          ModalResult defaultResult, unsigned buttons)
{
    PromptRequest request;
    request.kind = kind;
    request.caption = caption;
    request.text = msg;
    request.helpContext = helpContext;
    request.defaultResult = defaultResult;
    request.buttons = buttons;
    return Prompter::current().show(request);
}

bool Confirm(const QString &msg)
{
    // The help context -1 is what the boxes without help pass; only mrYes counts as consent, so a
    // closed box or No gives false.
    return MessageDialog(QStringLiteral("Confirm"), msg, PromptKind::Confirmation, -1, mrYes, mbYes | mbNo)
        == mrYes;
}

void ShowErrorDialog(const QString &msg, const QString &caption)
{
    MessageDialog(caption, msg, PromptKind::Error, -1, mrOk, mbOK);
}

void ShowInfoDialog(const QString &msg)
{
    MessageDialog(QStringLiteral("Upplýsing"), msg, PromptKind::Information, -1, mrOk, mbOK);
}

bool OpenDocument(const QString &fileName)
{
    // The fallback box is captioned with the application name and passes help context 0.
    if (DesktopOpener::current().open(fileName))
        return true;
    MessageDialog(QCoreApplication::applicationName(),
                  QStringLiteral("Sorry, either you do not have your Internet Explorer properly configured, or some other error."),
                  PromptKind::Plain, 0, mrOk, mbOK);
    return false;
}
