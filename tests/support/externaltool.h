#pragma once
// Runs a command-line tool of the system (pdftotext, pdfinfo) and gives what it printed; empty
// when the tool is missing, fails or takes longer than a minute.
#include <QString>
#include <QStringList>

QString runExternalTool(const QString &tool, const QStringList &arguments);
bool externalToolFound(const QString &tool);
