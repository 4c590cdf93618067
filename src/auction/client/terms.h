#pragma once
// "Treytir": the market's terms, which a buyer must accept before the main window opens.
#include <QDialog>

class TdfrmTerms : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmTerms(QWidget *parent = nullptr);
    void setHtml(const QString &html);
};
