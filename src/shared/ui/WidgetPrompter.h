#pragma once
// The prompter of the real programs: a modal QMessageBox with the Faroese button captions, the
// caption and the icon of the prompt's kind. The button whose result is the prompt's default is
// the default button and has the focus; no button is default when none matches. Escape and the
// close box answer as Cancel (or No, or OK, whichever the box has, in that order).
#include "shared/prompt.h"

#include <QString>

class WidgetPrompter : public Prompter
{
public:
    ModalResult show(const PromptRequest &request) override;

    // The caption of a button, as the programs show it.
    static QString buttonCaption(MsgDlgButton button);
};

// Makes the widget prompter the current one (the programs call this once at start).
void InstallWidgetPrompter();
