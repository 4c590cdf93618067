#pragma once
// "About": the program's name, version and credit line, with the two site pictures.
#include <QDialog>

class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
};
