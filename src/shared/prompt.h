#pragma once
// Every message box, question and error box of both programs passes through here. The real
// programs install the widget prompter (shared_ui); tests install a scripted one that records
// each prompt and answers it, so no road ever blocks on a dialog nobody can see.
#include <QString>

enum class PromptKind { Warning, Error, Information, Confirmation, Custom, Plain };

// Modal results. The numbers are the ones the logs show, so they keep their values (nothing else
// stores them).
enum ModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11
};

// Button set of a message dialog.
enum MsgDlgButton : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
    mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9, mbHelp = 1u << 10
};

struct PromptRequest
{
    PromptKind kind = PromptKind::Information;
    QString caption;
    QString text;
    int helpContext = 0;
    ModalResult defaultResult = mrNone;
    unsigned buttons = mbOK;
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    // Shows the prompt modally and gives the result of the button pressed (mrCancel or mrNo when
    // closed otherwise, as the dialog would).
    virtual ModalResult show(const PromptRequest &request) = 0;

    // The current prompter. Without one installed, prompts are written to stderr and answered with
    // their default result, which is what a program without a screen can do.
    static Prompter &current();
    static void setCurrent(Prompter *prompter);
};
