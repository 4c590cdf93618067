#pragma once
// The settings window's tool "Amboð": certificates confirmed by the first builds lack the
// inspection's signature and stamp; the tool asks the inspection for the answers of their period
// again and gives them the pictures they lack.
#include <QString>
#include <QStringList>

class CertContext;
class QTabWidget;
class QWidget;

// Gives the confirmed certificates named by confirmed answers the signature and stamp ids they lack
// (0 or less), stores those pictures in signature.xml and saves the changed certificates in one
// batch. Counts the certificates changed; *hasAnswers tells whether the answer held any element at
// all. A certificate whose answer brings a picture past the decoder's bounds stays as it is, with
// a text for the user in *refused. An unknown status or a picture id that is no integer raises;
// what was changed before stays saved.
int ApplyAuthorityPictureRepair(CertContext &context, const QString &answerText, bool *hasAnswers = nullptr,
                                QStringList *refused = nullptr);

// The button "Kanna": finds the confirmed certificates without signature or stamp, asks, downloads
// the answers of their period behind the wait box, repairs and tells the count. Gives the count.
int RepairAuthorityPictures(CertContext &context, QWidget *parent = nullptr);

// Adds the tab "Amboð" to the settings window's tabs and gives its page.
QWidget *AddToolsTab(CertContext &context, QTabWidget *tabs);
